#include "run/console/StopSignals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "kit/Simulation.h"

namespace run {

namespace {

// The wake-up pipe of the StopSignalHandlers that exists, -1 when none does.
volatile std::sig_atomic_t wakeReadFd = -1;
volatile std::sig_atomic_t wakeWriteFd = -1;

extern "C" void onStopSignal(int) { requestStop(); }

void setAction(int sig, void (*handler)(int), int flags, struct sigaction* old) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  sigaction(sig, &sa, old);
}

}  // namespace

StopSignalHandlers::StopSignalHandlers() {
  // Without a pipe (no descriptors left) the flag still works; only the
  // waits are then not woken.  The write end never blocks: one byte in the
  // pipe is enough, and a full pipe wakes as well.
  if (pipe2(wakePipe_, O_CLOEXEC | O_NONBLOCK) == 0) {
    wakeReadFd = wakePipe_[0];
    wakeWriteFd = wakePipe_[1];
  }
  setAction(SIGINT, onStopSignal, SA_RESTART, &oldInt_);
  setAction(SIGTERM, onStopSignal, SA_RESTART, &oldTerm_);
  setAction(SIGXFSZ, SIG_IGN, 0, &oldXfsz_);
}

StopSignalHandlers::~StopSignalHandlers() {
  sigaction(SIGINT, &oldInt_, nullptr);
  sigaction(SIGTERM, &oldTerm_, nullptr);
  sigaction(SIGXFSZ, &oldXfsz_, nullptr);
  wakeReadFd = -1;
  wakeWriteFd = -1;
  for (int fd : wakePipe_) {
    if (fd >= 0) close(fd);
  }
}

void requestStop() {
  const int savedErrno = errno;
  kit::Simulation::stopRequested = 1;
  const int fd = wakeWriteFd;
  if (fd >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(fd, &byte, 1);
  }
  errno = savedErrno;
}

bool waitReadableOrStop(int fd) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {wakeReadFd, POLLIN, 0}};
  // The flag first: a request made by setting it, or before the handlers
  // existed, has no byte in the pipe.
  while (!kit::Simulation::stopRequested) {
    const int n = poll(fds, 2, -1);            // a pipe of -1 is left out
    if (n < 0 && errno != EINTR) return true;  // the read that follows reports the error
    if (n > 0 && fds[1].revents != 0) return false;
    if (n > 0 && fds[0].revents != 0) return true;
  }
  return false;
}

}  // namespace run
