/*
 * Checks the model's tick constants against fixed expected values, and checks the trace filter by
 * capturing standard output around single debugTrace calls, expecting text for the MAC category at
 * levels 3 and 1 and silence at level 4 or for other categories alone.
 */
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "model/Constants.h"

namespace {

TEST(ConstantsTest, TickTableFollowsTheTruncationRule) {
  const int ticks[] = {model::TURNAROUND_TICKS, model::LISTEN_GUARD_TICKS, model::CARRIER_SENSE_TICKS,
                       model::IDLE_GUARD_TICKS, model::SLOT_GUARD_TICKS,   model::PULSE_TICKS,
                       model::TWO_GUARDS_TICKS, model::TWO_PULSES_TICKS,   model::SOT_TICKS,
                       model::DATA_PHASE_TICKS, model::SYNC_SILENCE_TICKS};
  // Entry i here pairs with entry i of ticks; the loop below compares exactly 11 of each.
  const int expected[] = {6, 10, 14, 20, 35, 69, 70, 138, 207, 183, 1296};
  for (int i = 0; i < 11; ++i) EXPECT_EQ(ticks[i], expected[i]) << "entry " << i;
  // One priority bit lasts 208 ticks.
  EXPECT_EQ(model::TWO_GUARDS_TICKS + model::TWO_PULSES_TICKS, 208);
}

// Captures what the trace routine writes to standard output.
std::string traced(int level, int category) {
  // Flushing before the capture starts and again before it ends keeps earlier buffered output out
  // of the result and this call's output in it.
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  debugTrace(level, category, "x%d\n", level);
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

TEST(ConstantsTest, TraceFilterPassesOnlyLowLevelsOfTheMacCategory) {
  EXPECT_EQ(traced(3, model::DBG_CAT_MAC), "x3\n");
  EXPECT_EQ(traced(4, model::DBG_CAT_MAC), "");
  EXPECT_EQ(traced(2, model::DBG_CAT_RADIO), "");
  EXPECT_EQ(traced(1, model::DBG_CAT_CLOCK), "");
  // A mask combining the MAC bit with another category still passes.
  EXPECT_EQ(traced(1, model::DBG_CAT_MAC | model::DBG_CAT_RADIO), "x1\n");
}

}  // namespace
