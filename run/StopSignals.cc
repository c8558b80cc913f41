/*
 * Installs and restores the SIGINT and SIGTERM handlers, which only set
 * kit::Simulation::stopRequested. Each object saves the dispositions it replaces and puts them
 * back in its destructor.
 */
#include "run/StopSignals.h"

#include <cstring>

#include "kit/Simulation.h"

namespace run {

namespace {

// Setting the flag is the handler's only action, and the request is noticed at the simulation's
// next check of stopRequested.
extern "C" void onStopSignal(int) { kit::Simulation::stopRequested = 1; }

void setAction(int sig, void (*handler)(int), int flags, struct sigaction* old) {
  struct sigaction sa;
  // Zeroing the struct and emptying the mask means no other signal is blocked while the handler
  // runs.
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = flags;
  sigaction(sig, &sa, old);
}

}  // namespace

StopSignalHandlers::StopSignalHandlers() {
  setAction(SIGINT, onStopSignal, SA_RESTART, &oldInt_);
  setAction(SIGTERM, onStopSignal, SA_RESTART, &oldTerm_);
  setAction(SIGXFSZ, SIG_IGN, 0, &oldXfsz_);
}

StopSignalHandlers::~StopSignalHandlers() {
  sigaction(SIGINT, &oldInt_, nullptr);
  sigaction(SIGTERM, &oldTerm_, nullptr);
  sigaction(SIGXFSZ, &oldXfsz_, nullptr);
}

InterruptibleWait::InterruptibleWait() {
  // Flags 0 instead of SA_RESTART: a blocking read interrupted by either signal now fails with
  // EINTR instead of resuming.
  setAction(SIGINT, onStopSignal, 0, &savedInt_);
  setAction(SIGTERM, onStopSignal, 0, &savedTerm_);
}

InterruptibleWait::~InterruptibleWait() {
  sigaction(SIGINT, &savedInt_, nullptr);
  sigaction(SIGTERM, &savedTerm_, nullptr);
}

}  // namespace run
