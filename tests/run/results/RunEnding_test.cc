// How a run ended, as the word a run record and a study table hold: from the
// status first, then from the stop reason the console showed.
#include "run/results/RunEnding.h"

#include <gtest/gtest.h>

#include <string>

#include "kit/Error.h"
#include "kit/RunLimits.h"

namespace run {
namespace {

TEST(RunEndingTest, EachStopReasonItsWord) {
  const std::string dot = ".";
  struct Case {
    bool failed, interrupted;
    std::string reason;
    std::string word;
  };
  const Case cases[] = {
      {false, false, kit::RunEnd::SIM_TIME_LIMIT_TEXT + dot, "sim-time-limit"},
      {false, false, kit::RunEnd::NO_MORE_EVENTS_TEXT + dot, "no-more-events"},
      {false, false, kit::RunEnd::EVENT_LIMIT_TEXT + dot, "event-limit"},
      {false, false, RunEnding::CPU_TIME_LIMIT_TEXT + dot, "cpu-time-limit"},
      {false, false, "Module (Observer) ZorvinNet.observer: enough tournaments.", "model"},
      {false, false, kit::StopRequest::TEXT + dot, "stopped"},
      {false, true, "", "stopped"},
      // An error wins over the reason shown before it.
      {true, false, kit::RunEnd::SIM_TIME_LIMIT_TEXT + dot, "failed"},
      {false, false, "", "other"},
  };
  for (const Case& c : cases) EXPECT_EQ(RunEnding::classify(c.failed, c.interrupted, c.reason), c.word) << c.reason;
}

}  // namespace
}  // namespace run
