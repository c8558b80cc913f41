// SpeedMeter: the three rates shown in express-mode status lines.
//
// The meter measures intervals between two status lines (the first one
// starts when the event loop starts).  It never needs to be told about
// single events: the caller passes the running total of events taken so far
// (including the current one) and the time of the last event taken, and the
// meter derives the interval's count and simulated-time advance from the
// values it saw at the interval's start.  That keeps the event loop free of
// per-event bookkeeping.
//
// Closing an interval that lasted at least 10 ms of wall-clock time and
// counted at least one event gives
//   ev/sec     = events / seconds
//   simsec/sec = simulated-time advance / seconds
//   ev/simsec  = events / advance (0 when the advance is 0);
// otherwise all three are 0.  The next interval starts at the closing
// wall-clock instant and at the last counted event's time.
//
// Wall-clock instants are passed in, so the meter is a pure calculation.
#ifndef ZORVIN_RUN_SPEEDMETER_H_
#define ZORVIN_RUN_SPEEDMETER_H_

#include <chrono>

#include "kit/SimTime.h"

namespace run {

class SpeedMeter {
 public:
  using Clock = std::chrono::steady_clock;

  // Starts the first interval: no events counted yet, simulated time t.
  void start(kit::SimTime t, Clock::time_point now);
  // Closes the current interval and starts the next one.  `eventsTaken`:
  // total events counted since start(); `lastEventTime`: the time of the
  // last of them.
  void closeInterval(long eventsTaken, kit::SimTime lastEventTime, Clock::time_point now);

  double eventsPerSecond() const { return eventsPerSecond_; }
  double simSecondsPerSecond() const { return simSecondsPerSecond_; }
  double eventsPerSimSecond() const { return eventsPerSimSecond_; }

 private:
  Clock::time_point intervalStart_{};
  kit::SimTime simTimeAtStart_ = 0;
  long eventsAtStart_ = 0;
  double eventsPerSecond_ = 0;
  double simSecondsPerSecond_ = 0;
  double eventsPerSimSecond_ = 0;
};

}  // namespace run

#endif  // ZORVIN_RUN_SPEEDMETER_H_
