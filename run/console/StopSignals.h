// StopSignals: how the program hears SIGINT and SIGTERM.
//
// StopSignalHandlers installs, for its lifetime, handlers that call
// requestStop(); the console and the kit act on the request at their next
// check (between events, as each module is created, between modules in
// initialisation, between runs).  The handlers restart interrupted system
// calls, so a signal never fails a write to the run output or to a result
// file.  It also ignores SIGXFSZ: a file-size limit then shows as a failed
// write, which the result files report (and the scalar file rolls back),
// instead of killing the process in the middle of a write.  The previous
// dispositions are restored at the end.  The program holds one for its
// whole life, so no request is lost in any phase.
//
// A wait that a stop request must end never blocks in a plain read: a
// signal landing between a check of the flag and the read would be lost.
// It waits with waitReadableOrStop(), which polls its descriptor beside a
// wake-up pipe: requestStop() writes to the pipe, and the pipe stays
// readable for the rest of the handlers' lifetime (a stop request is never
// cleared), so a request made before the poll, during it or from another
// thread wakes every waiter, once and for all.
#ifndef ZORVIN_RUN_STOPSIGNALS_H_
#define ZORVIN_RUN_STOPSIGNALS_H_

#include <signal.h>

namespace run {

class StopSignalHandlers {
 public:
  StopSignalHandlers();
  ~StopSignalHandlers();
  StopSignalHandlers(const StopSignalHandlers&) = delete;
  StopSignalHandlers& operator=(const StopSignalHandlers&) = delete;

 private:
  struct sigaction oldInt_;
  struct sigaction oldTerm_;
  struct sigaction oldXfsz_;
  int wakePipe_[2] = {-1, -1};
};

// Sets kit::Simulation::stopRequested and wakes every waitReadableOrStop().
// Async-signal-safe and callable from any thread.  Code that requests a
// stop by setting the flag itself wakes no waiter.
void requestStop();

// Blocks until `fd` is readable, at its end or in error (true) or until a
// stop is requested (false, also when one was requested before the call).
// Without a StopSignalHandlers only the flag is checked before the wait.
bool waitReadableOrStop(int fd);

}  // namespace run

#endif  // ZORVIN_RUN_STOPSIGNALS_H_
