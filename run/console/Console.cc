/*
 * Runs the configuration's runs in sequence on the terminal by handing all set-up, per-run work
 * and shut-down to a RunSession. The console serves as that session's Host: the session calls back
 * for the event loop, messages, parameter answers and the start of event recording. runLoop()
 * parses the session's run list and calls executeRun for each number in each range. Prompt writes
 * through the session's output, so it must be built after the session.
 */
#include "run/console/Console.h"

#include <memory>

#include "kit/Error.h"
#include "kit/Simulation.h"
#include "run/config/RunList.h"
#include "run/console/EventDisplay.h"
#include "run/console/UserInterfaceType.h"
#include "run/results/EventLogFile.h"

namespace run {

namespace {

// The factory handed to UserInterfaceType; it forwards the standard streams unchanged.
std::unique_ptr<RunInterface> createConsole(Config& config, const CommandLine& args, std::FILE* out, std::FILE* in) {
  return std::make_unique<Console>(config, args, out, in);
}

}  // namespace

void Console::registerType() { UserInterfaceType::add(NAME, DESCRIPTION, SCORE, createConsole); }

Console::Console(Config& config, const CommandLine& args, std::FILE* out, std::FILE* in)
    : session_(config, args, out, *this), prompt_(session_.output(), in) {}

int Console::runLoop() {
  // The session is unusable when its set-up threw, or when -h made setUp() return without setting
  // up.
  if (!session_.usable()) return 1;
  const std::string& text = session_.runListText();
  RunList list;
  std::string why;
  if (!RunList::parse(text, list, &why)) {
    putMessage("Error parsing list of runs to execute: `" + text + "'" + (why.empty() ? "" : ": " + why));
    return 1;
  }
  // A stop that arrives before the first run gives exit code 2 without starting any run.
  if (kit::Simulation::stopRequested) return session_.stopBeforeAnyRun();
  bool failed = false;
  for (const RunList::Range& r : list.ranges()) {
    for (long n = r.first; n <= r.last; ++n) {
      // A failed run is only noted; the loop goes on with the next number.
      if (!session_.executeRun(static_cast<int>(n))) failed = true;
      // Checked after each run. A stop after a failed run returns 1, so a failure outranks the
      // stop.
      if (kit::Simulation::stopRequested) return failed ? 1 : 2;
    }
  }
  return failed ? 1 : 0;
}

std::string Console::runEvents() {
  const kit::RunLimits limits = session_.runLimits();
  const RunSession::RunOptions& opt = session_.runOptions();
  // In express mode, module output stays off for the whole loop. StatusLines never switches it
  // back on; EventBanners would do so for each event.
  if (opt.expressMode) kit::mout.setEnabled(false);
  // Stepping's constructor opens a run-clock stretch and its destructor closes it, also when a
  // Termination is thrown.
  RunSession::Stepping stepping(session_);
  try {
    if (opt.expressMode) {
      // Built after the stretch opened, so its speed meter starts at the stretch's start time.
      StatusLines status(session_.output(), session_.runClock(), opt.display);
      return std::string(stepping.step(limits, &status).text) + ".";
    }
    EventBanners banners(session_.output(), session_.runClock(), opt.display);
    return std::string(stepping.step(limits, &banners).text) + ".";
  } catch (const kit::Termination& t) {
    // An error or a module's ending becomes the reason text, naming the module when there is one.
    return RunSession::stopReasonText(t);
  }
}

void Console::startRecording(int, const std::string&, EventLogFile* log) {
  // With no log the recorder is left as it is; RunSession clears it after every run.
  if (log != nullptr) kit::simulation.setRecorder(log);
}

void Console::putMessage(const std::string& text) { session_.output().putMessage(text); }

bool Console::askParameter(const std::string& prompt, const std::string& defaultValue, bool hasDefault,
                           std::string& answer) {
  return prompt_.ask(prompt, defaultValue, hasDefault, answer);
}

}  // namespace run
