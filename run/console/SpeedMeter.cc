/*
 * Turns running totals into rates: start() sets the first baseline, and each closeInterval() rates
 * the difference from the baseline, then makes the closing values the next one.
 */
#include "run/console/SpeedMeter.h"

namespace run {

void SpeedMeter::start(kit::SimTime t, Clock::time_point now) {
  intervalStart_ = now;
  simTimeAtStart_ = t;
  eventsAtStart_ = 0;
  eventsPerSecond_ = simSecondsPerSecond_ = eventsPerSimSecond_ = 0;
}

void SpeedMeter::closeInterval(long eventsTaken, kit::SimTime lastEventTime, Clock::time_point now) {
  const long events = eventsTaken - eventsAtStart_;
  const auto wall = now - intervalStart_;
  // Example: 500 events in 20 ms advancing simulated time by 2 gives 25000 ev/sec, 100 simsec/sec
  // and 250 ev/simsec.
  if (wall >= std::chrono::milliseconds(10) && events >= 1) {
    const double seconds = std::chrono::duration<double>(wall).count();
    const double advance = lastEventTime - simTimeAtStart_;
    eventsPerSecond_ = events / seconds;
    simSecondsPerSecond_ = advance / seconds;
    eventsPerSimSecond_ = advance == 0 ? 0 : events / advance;
  } else {
    eventsPerSecond_ = simSecondsPerSecond_ = eventsPerSimSecond_ = 0;
  }
  // The baseline moves even when the rates were zeroed, so a short interval's events are not
  // counted in the next one.
  intervalStart_ = now;
  simTimeAtStart_ = lastEventTime;
  eventsAtStart_ = eventsTaken;
}

}  // namespace run
