// RunSession: the life of the runs of one invocation, whichever interface
// drives them (the console and the Browser interface each hold one): the
// set-up of the start-up options, output redirection, result files and run
// list; each run's set-up, initialisation, events (handled the interface's
// way, in steps of step()), stop and finish; and the shut-down.
//
//   setUp()       help text when -h was given; otherwise the start-up
//                 options, output redirection, result managers and the run
//                 list.  Any failure is shown as "Error: %s." and leaves the
//                 session unusable.
//   executeRun(n) run n: builds the network, initialises it, lets the
//                 interface handle the events (Host::runEvents) until a stop
//                 reason, calls finish(), ends the result files and deletes
//                 the network.  A run that fails is shown; false then.  A
//                 run that reached its event loop ends with the warnings
//                 about the configuration entries it left unread
//                 (ConfigWarnings, standard error).
//   shutDown()    deletes a network left behind, flushes the run output and
//                 closes the result files.
//
// While it exists the session is the kit's environment (input parameters,
// stream maps, per-module output flags, contexts, message traces,
// undisposed objects) and the configuration's user interface; its RunOutput
// is the sink of the module output stream `mout`.  Module output reaches the
// run output when no module is the context, or when `module-messages` is on
// and the module's own output flag is set, and always during finish().
// Messages and parameter prompts are the interface's (Host).
//
// An allocation failure is shown as "Error: Out of memory while %s." with
// what was under way: starting up, setting up the run, building the
// network, initializing the network, running the events, finishing the
// run (its finish()) or ending the run (its files and the network's
// deletion); it fails the run like any other error.
//
// A stop request (kit::Simulation::stopRequested, set by the program's
// signal handlers) is never cleared: one that comes before the first run
// ends the program with code 2 and no run (stopBeforeAnyRun); during set-up
// or initialisation it ends the run with the stop reason, without finish(),
// with the result files' run end; in the event loop it ends the loop after
// the event and finish() is called; no run starts after it.
//
// At set-up the `output-file` is refused, before it is truncated, when it
// names a result file of a listed run (the lookups of that check are made
// for the other runs: no run's record counts them as its reads); at each
// run start the run's result files and the output file are refused, before
// any is deleted, when two of them are one file ("Error: %s." with the text
// of refuseSharedResultFiles()).
//
// A run with `record-eventlog` writes its event log (EventLogFile), one of
// its result files: the log starts before the network is built, so that it
// holds the module tree (the check above then comes first), and is the
// kit's recorder, or is fed by it (Host::startRecording), until the event
// loop ends.
//
// A run with `output-run-record-file` writes its record (RunRecordFile), one
// of its result files: the record starts before anything else of the run,
// after the check of the result files, and is appended when the run has
// ended, however it ended, with the first error shown or the stop reason.
// Before the network is deleted it takes the parameters' values, the
// events handled and the simulated time.
//
// Only one session may exist at a time (it installs itself in the kit's
// globals).
#ifndef ZORVIN_RUN_RUNSESSION_H_
#define ZORVIN_RUN_RUNSESSION_H_

#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "kit/Environment.h"
#include "kit/RunLimits.h"
#include "kit/SimTime.h"
#include "run/config/UserInterface.h"
#include "run/console/EventDisplay.h"
#include "run/console/RunClock.h"
#include "run/console/RunOutput.h"
#include "run/console/StartupOptions.h"
#include "run/results/ResultFileName.h"

namespace kit {
class EventObserver;
class Termination;
class Message;
class Module;
class NetworkType;
}  // namespace kit

namespace run {

class CommandLine;
class Config;
class EventLogFile;
class FileOutputScalarManager;
class FileOutputVectorManager;
class ParamResolver;
struct RunRecord;
class RunRecordFile;
class SnapshotFile;

class RunSession : public UserInterface, public kit::Environment {
 public:
  // What the interface that drives the session does its own way.
  class Host {
   public:
    virtual ~Host() = default;
    // Shows a message in the message form (UserInterface::putMessage).
    virtual void putMessage(const std::string& text) = 0;
    // Asks for an input parameter's value (UserInterface::askParameter).
    virtual bool askParameter(const std::string& prompt, const std::string& defaultValue, bool hasDefault,
                              std::string& answer) = 0;
    // Handles the events of the run set up, through step(), until a stop
    // reason; returns it as it is shown.
    virtual std::string runEvents() = 0;
    // Makes the kit's recorder of run `runNumber`, before its network is
    // built: `log`, its event log, when the run records one, else none.
    virtual void startRecording(int runNumber, const std::string& networkName, EventLogFile* log) = 0;
  };

  // The per-run options of `General` and `Console`.
  struct RunOptions {
    std::string network;
    kit::SimTime simTimeLimit = 0;
    // cpu-time-limit: despite the key, wall-clock seconds spent in the loop.
    double loopWallClockLimit = 0;
    bool expressMode = false;
    bool autoflush = false;
    EventDisplayOptions display;
  };

  // `out` stands for the process's standard output.
  RunSession(Config& config, const CommandLine& args, std::FILE* out, Host& host);
  ~RunSession() override;
  RunSession(const RunSession&) = delete;
  RunSession& operator=(const RunSession&) = delete;

  void setUp();
  void shutDown();
  bool usable() const { return usable_; }
  void markUnusable() { usable_ = false; }
  // The run list's text: -r, else `runs-to-execute`, else the run sections.
  const std::string& runListText() const { return runListText_; }
  // A stop request that came before the first run: shown, exit code 2.
  int stopBeforeAnyRun();
  // One run of the list, in its steps; false when it failed.
  bool executeRun(int runNumber);

  // During a run's events (Host::runEvents).
  // The run's limits: sim-time-limit, and cpu-time-limit as a rule.
  kit::RunLimits runLimits();
  // The run's steps: the run clock runs while a Stepping lives (a display
  // that times itself from the clock's start is made after it), and step()
  // handles events of the run within `limits`, `observer` (may be null)
  // watching; kit::Termination passes.
  class Stepping {
   public:
    explicit Stepping(RunSession& session);
    ~Stepping();
    Stepping(const Stepping&) = delete;
    Stepping& operator=(const Stepping&) = delete;
    kit::RunEnd step(const kit::RunLimits& limits, kit::EventObserver* observer);

   private:
    RunSession& session_;
  };
  // A stop reason raised in a module, as it is shown.
  static std::string stopReasonText(const kit::Termination& t);
  const RunOptions& runOptions() const { return opt_; }
  const RunClock& runClock() const { return runClock_; }

  Config& config() { return config_; }
  std::FILE* standardOutput() const { return stdOut_; }
  RunOutput& output() { return output_; }
  // Significant digits of the vector file's numbers.
  int vectorPrecision() const { return startup_.outputVectorPrecision; }

  // UserInterface.
  std::ostream& runOutput() override { return output_.stream(); }
  void putMessage(const std::string& text) override { host_.putMessage(text); }
  bool askParameter(const std::string& prompt, const std::string& defaultValue, bool hasDefault,
                    std::string& answer) override {
    return host_.askParameter(prompt, defaultValue, hasDefault, answer);
  }

  // kit::Environment.
  void readParam(kit::Param& p) override;
  bool readDesignValue(kit::Param& p) override;
  void moduleCreated(kit::Module* m) override;
  void contextChanged(kit::Module* m, Phase phase) override;
  void messageSent(const kit::Message* msg) override;
  void undisposedObject(const std::string& className, const std::string& fullPath) override;
  bool listUndisposed() const override;

 private:
  void doSetUp();
  void openOutputFile();
  // Raises when the output file `name` is a result file of a run of the
  // list (opening it would truncate that file).
  void refuseOutputFileClash(const std::string& name) const;
  // The vector, scalar and snapshot files of a run, and its event log when
  // it records one, with their keys.
  std::vector<ResultFileUse> resultFilesOf(int runNumber) const;
  // Raises when two of the run's result files (and the output file) are
  // one file.
  void refuseSharedFilesOf(int runNumber) const;
  // The run start of the result files, after that check.
  void startResultFiles(int runNumber, const std::string& networkName);
  // How far a run got: what its end has to undo.
  struct RunProgress {
    bool built = false;            // the network was set up completely
    bool managersStarted = false;  // the result files had their run start
    bool clockStarted = false;     // the kit's run started: time and events count
    bool logStarted = false;       // the event log had its run start
    bool stoppedBeforeFinish = false;
  };
  // Set-up, initialisation, event loop and finish(); an error or a stop
  // request ends it where it arises and is shown.  false on an error.
  bool runUpToFinish(int runNumber, RunProgress& progress);
  kit::NetworkType* setUpNetwork(int runNumber, RunProgress& progress);
  // When the run records: the check of the result files, then the log's
  // start, and the host makes the kit's recorder.
  void startEventLog(int runNumber, const std::string& networkName, RunProgress& progress);
  void initializeRun(int runNumber, const kit::NetworkType& type, RunProgress& progress);
  void runAndFinish(int runNumber);
  // When the run writes a record: the check of the result files, then the
  // record's start.
  void startRunRecord(int runNumber);
  // The stream options and the entries that set them.
  void noteRngOptions(RunRecord& record) const;
  // The network's parameters, the events and the time, before the network
  // is deleted.
  void describeModelForRecord(const RunProgress& progress);
  // How the run ended, then the record appended; false when that failed
  // (shown).
  bool endRunRecord(bool ok, const RunProgress& progress, int runNumber);
  // Runs step; an error it raises is shown and gives false.
  bool showingErrors(const std::function<void()>& step);
  // The result managers' run end; false when one failed (shown).
  bool endResultFiles();
  // false when the deletion failed (shown).
  bool deleteNetworkOfRun(const RunProgress& progress);
  void readRunOptions(int runNumber);
  void showError(const std::exception& e);
  // The configuration entries a run left unread are reported at its end
  // (ConfigWarnings), only by a run that reached its event loop: a run that
  // failed earlier has its error to show.
  void beginConfigUsage();
  void reportConfigUsage(int runNumber);

  Config& config_;
  const CommandLine& args_;
  std::FILE* stdOut_;
  Host& host_;
  RunOutput output_;

  bool usable_ = false;
  std::string runListText_;
  StartupOptions startup_;
  std::unique_ptr<FileOutputVectorManager> vectorManager_;
  std::unique_ptr<FileOutputScalarManager> scalarManager_;
  std::unique_ptr<SnapshotFile> snapshotFile_;
  std::unique_ptr<EventLogFile> eventLog_;
  std::unique_ptr<RunRecordFile> runRecordFile_;
  std::unique_ptr<ParamResolver> paramResolver_;

  RunOptions opt_;
  bool deletingPartialNetwork_ = false;
  bool eventLoopReached_ = false;
  // What the program is doing, for the report of an allocation failure.
  const char* activity_ = "starting up";
  // The first error shown during the current run (for its record).
  std::string runError_;
  RunClock runClock_;
};

}  // namespace run

#endif  // ZORVIN_RUN_RUNSESSION_H_
