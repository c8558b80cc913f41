/*
 * Measures a run's loop time with two monotonic clocks. steady_clock gives the millisecond
 * readings of elapsedMs(), and a coarse clock gives the cheap whole-second limit check. start()
 * sets the starting point of both clocks.
 */
#include "run/console/RunClock.h"

#include <time.h>

namespace run {

namespace {
long long coarseNowNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  // Seconds and nanoseconds combined into one count of nanoseconds.
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}
}  // namespace

void RunClock::start() {
  start_ = Clock::now();
  coarseStartNs_ = coarseNowNs();
  running_ = true;
}

void RunClock::stop() {
  if (!running_) return;
  // The open stretch is added to the total before the clock marks itself stopped, so later reads
  // return the sum.
  totalMs_ = elapsedMs(Clock::now());
  running_ = false;
}

long RunClock::elapsedMs() const { return running_ ? elapsedMs(Clock::now()) : totalMs_; }

long RunClock::elapsedMs(Clock::time_point now) const {
  return totalMs_ + static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(now - start_).count());
}

bool RunClock::reachedWholeSeconds(double limitSeconds) const {
  const long long ms = totalMs_ + (coarseNowNs() - coarseStartNs_) / 1000000;
  // Integer division truncates to whole seconds: 1999 ms counts as 1, so a limit of 2 is reached
  // only at 2000 ms.
  return static_cast<double>(ms / 1000) >= limitSeconds;
}

}  // namespace run
