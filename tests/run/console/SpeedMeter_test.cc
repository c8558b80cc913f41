#include "run/console/SpeedMeter.h"

#include <gtest/gtest.h>

namespace {

using run::SpeedMeter;
using std::chrono::milliseconds;

TEST(SpeedMeter, RatesOfTheIntervalSinceTheLastStatus) {
  SpeedMeter m;
  SpeedMeter::Clock::time_point t0{};
  m.start(0.0, t0);
  // First status, right at event #0: too short an interval, all rates 0.
  m.closeInterval(1, 2.0, t0 + milliseconds(1));
  EXPECT_EQ(m.eventsPerSecond(), 0);
  EXPECT_EQ(m.simSecondsPerSecond(), 0);
  EXPECT_EQ(m.eventsPerSimSecond(), 0);

  // Events #1..#1000 in 0.5 s of wall clock, simulated time 2.0 -> 7.0.
  m.closeInterval(1001, 7.0, t0 + milliseconds(501));
  EXPECT_DOUBLE_EQ(m.eventsPerSecond(), 2000);
  EXPECT_DOUBLE_EQ(m.simSecondsPerSecond(), 10);
  EXPECT_DOUBLE_EQ(m.eventsPerSimSecond(), 200);

  // No simulated-time advance: ev/simsec is 0, the others are not.
  m.closeInterval(1101, 7.0, t0 + milliseconds(601));
  EXPECT_DOUBLE_EQ(m.eventsPerSecond(), 1000);
  EXPECT_EQ(m.simSecondsPerSecond(), 0);
  EXPECT_EQ(m.eventsPerSimSecond(), 0);
}

TEST(SpeedMeter, IntervalWithoutEventsOrUnderTenMillisecondsGivesZeros) {
  SpeedMeter m;
  SpeedMeter::Clock::time_point t0{};
  m.start(0.0, t0);
  m.closeInterval(0, 0.0, t0 + milliseconds(500));
  EXPECT_EQ(m.eventsPerSecond(), 0);
  m.closeInterval(500, 1.0, t0 + milliseconds(509));
  EXPECT_EQ(m.eventsPerSecond(), 0);
  EXPECT_EQ(m.simSecondsPerSecond(), 0);
  // The short interval was still closed: the next one starts from it.
  m.closeInterval(600, 2.0, t0 + milliseconds(609));
  EXPECT_DOUBLE_EQ(m.eventsPerSecond(), 1000);
  EXPECT_DOUBLE_EQ(m.simSecondsPerSecond(), 10);
}

}  // namespace
