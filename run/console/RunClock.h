// RunClock: the wall-clock time a run has spent in its event loop.  It is
// the "Elapsed" of the banners and status lines, and what the configuration
// key cpu-time-limit limits: despite the key's name, wall-clock time, not
// processor time.
//
// It counts in stretches: start() opens one, stop() closes it and adds it
// to the total; reset() sets the total to 0 at a run's start.  Read while a
// stretch is open, the clock includes it.
#ifndef ZORVIN_RUN_RUNCLOCK_H_
#define ZORVIN_RUN_RUNCLOCK_H_

#include <chrono>

namespace run {

class RunClock {
 public:
  using Clock = std::chrono::steady_clock;

  void reset() { totalMs_ = 0; }
  void start();
  // Does nothing when no stretch is open.
  void stop();
  long elapsedMs() const;
  // The clock as it reads at `now` while a stretch is open.
  long elapsedMs(Clock::time_point now) const;
  // When the open stretch began.
  Clock::time_point stretchStart() const { return start_; }
  // Whether the clock, in whole seconds, has reached `limitSeconds`.  Meant
  // for a check after every event: it reads a coarse clock, which costs a
  // few nanoseconds.
  bool reachedWholeSeconds(double limitSeconds) const;

 private:
  long totalMs_ = 0;  // closed stretches
  bool running_ = false;
  Clock::time_point start_{};
  long long coarseStartNs_ = 0;
};

}  // namespace run

#endif  // ZORVIN_RUN_RUNCLOCK_H_
