// Console: the command-line user interface ("Console", score 10), which
// executes the runs of a configuration one after the other without
// interaction and reports on its run output (standard output, or the
// `output-file` of the configuration).  Its RunSession lives each run; the
// console adds the terminal's ways:
//   runLoop()   executes every run of the list in order (RunSession::
//               executeRun); a run that fails is shown and the next one is
//               attempted.  Returns the exit code: 1 when the session is
//               unusable, the run list is malformed or any run failed, else
//               2 when SIGINT or SIGTERM ended the loop, else 0.
//   the events  run by the kit's event loop with the run's limits, with
//               event banners, or with periodic status lines in express mode
//               (EventDisplay); in express mode module output is dropped for
//               the whole event loop, before any text is formatted.
//   messages    go to the run output in the message form; input parameters
//               are asked on the terminal (Prompt), whose wait a stop
//               request ends.
#ifndef ZORVIN_RUN_CONSOLE_H_
#define ZORVIN_RUN_CONSOLE_H_

#include <cstdio>
#include <string>

#include "run/console/Prompt.h"
#include "run/console/RunInterface.h"
#include "run/console/RunSession.h"

namespace run {

class CommandLine;
class Config;
class EventLogFile;

class Console : public RunInterface, private RunSession::Host {
 public:
  static constexpr const char* NAME = "Console";
  static constexpr const char* DESCRIPTION = "command-line user interface";
  static constexpr int SCORE = 10;
  // Makes the console known to UserInterfaceType (idempotent).
  static void registerType();

  // `out` and `in` stand for the process's standard output and input.
  Console(Config& config, const CommandLine& args, std::FILE* out, std::FILE* in);

  void setUp() override { session_.setUp(); }
  int runLoop() override;
  void shutDown() override { session_.shutDown(); }

 private:
  // RunSession::Host.
  void putMessage(const std::string& text) override;
  bool askParameter(const std::string& prompt, const std::string& defaultValue, bool hasDefault,
                    std::string& answer) override;
  std::string runEvents() override;
  void startRecording(int runNumber, const std::string& networkName, EventLogFile* log) override;

  RunSession session_;
  Prompt prompt_;
};

}  // namespace run

#endif  // ZORVIN_RUN_CONSOLE_H_
