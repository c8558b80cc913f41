// StopSignals: how the program hears SIGINT and SIGTERM.
//
// StopSignalHandlers installs, for its lifetime, handlers that only set
// kit::Simulation::stopRequested; the console and the kit act on the request
// at their next check (between events, as each module is created, between
// modules in initialisation, between runs).  The handlers restart
// interrupted system calls, so a signal never fails a write to the run
// output or to a result file.  It also ignores SIGXFSZ: a file-size limit
// then shows as a failed write, which the result files report (and the
// scalar file rolls back), instead of killing the process in the middle of
// a write.  The previous dispositions are restored at the end.  The program
// holds one for its whole life, so no request is lost in any phase.
//
// InterruptibleWait, while it exists, lets the two signals interrupt a
// blocking read (the parameter prompt waiting on standard input): the read
// fails with EINTR and the caller sees the stop request at once instead of
// after the next line of input.  It restores the handlers it found.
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
};

class InterruptibleWait {
 public:
  InterruptibleWait();
  ~InterruptibleWait();
  InterruptibleWait(const InterruptibleWait&) = delete;
  InterruptibleWait& operator=(const InterruptibleWait&) = delete;

 private:
  struct sigaction savedInt_;
  struct sigaction savedTerm_;
};

}  // namespace run

#endif  // ZORVIN_RUN_STOPSIGNALS_H_
