/*
 * Carries out the runs of a configuration for a user interface (the Host) and serves as the kit's
 * Environment and the configuration's user interface, registering itself on construction and
 * clearing those registrations on destruction. setUp() reads the start-up options and creates the
 * result managers and files. It then chooses the run list: -r first, then the runs-to-execute key,
 * then the run sections, else "1". It opens the output file last. executeRun() records the run,
 * builds and initialises the network, lets the host run the events, and calls finish().
 * RunProgress then steers the clean-up, which ends the files, deletes the network and writes the
 * run record however far the run got. Errors become messages, and the first one in each run is
 * kept for the record.
 */
#include "run/console/RunSession.h"

#include <deque>
#include <functional>
#include <new>
#include <set>

#include "kit/Error.h"
#include "kit/EventObserver.h"
#include "kit/Message.h"
#include "kit/Module.h"
#include "kit/ModuleType.h"
#include "kit/Simulation.h"
#include "run/config/Config.h"
#include "run/config/ConfigWarnings.h"
#include "run/config/ObsoleteKeys.h"
#include "run/config/ParamResolver.h"
#include "run/config/RngSetup.h"
#include "run/config/RunList.h"
#include "run/console/CommandLine.h"
#include "run/console/EventDisplay.h"
#include "run/console/HelpText.h"
#include "run/results/EventLogFile.h"
#include "run/results/FileOutputScalarManager.h"
#include "run/results/FileOutputVectorManager.h"
#include "run/results/ResultFileName.h"
#include "run/results/RunRecordFile.h"
#include "run/results/SnapshotFile.h"

namespace run {

namespace {

// kStopSignal + "." is the reason text that endRunRecord compares against to spot an interrupted
// run.
const char* const kCpuTimeLimit = RunEnding::CPU_TIME_LIMIT_TEXT;
const char* const kStopSignal = kit::StopRequest::TEXT;

// What a phase of the kit does, for the report of an allocation failure;
// the events are entered by the console itself.
const char* phaseActivity(kit::Environment::Phase phase, const char* current) {
  // EVENT returns the current activity unchanged; runAndFinish names it "running the events"
  // before the loop.
  switch (phase) {
    case kit::Environment::Phase::BUILD: return "building the network";
    case kit::Environment::Phase::INITIALIZE: return "initializing the network";
    case kit::Environment::Phase::FINISH: return "finishing the run";
    case kit::Environment::Phase::EVENT: break;
  }
  return current;
}

// One run of the list for every way its runs can name their files: each
// listed run that has a section of its own, and one listed run without one
// (it stands for all of those: they read `General`).  Costs nothing per run
// of a huge range.
std::vector<int> runsWithOwnSettings(const RunList& list, const std::deque<Config::Section>& sections) {
  // Example: for the list 1-1000 with sections "Run 3" and "Run 7", withSection is {3,7} and the
  // result is [3,7,1]. Runs 3 and 7 have their own settings, and 1 stands for the other 998.
  std::set<int> withSection;
  for (const Config::Section& s : sections) {
    if (s.isRun) withSection.insert(s.runNumber);
  }
  std::vector<int> runs;
  bool plainFound = false;
  for (const RunList::Range& r : list.ranges()) {
    for (auto it = withSection.lower_bound(r.first); it != withSection.end() && *it <= r.last; ++it)
      runs.push_back(*it);
    // At most |withSection| + 1 steps.
    for (long n = r.first; !plainFound && n <= r.last; ++n) {
      if (withSection.count(static_cast<int>(n)) != 0) continue;
      runs.push_back(static_cast<int>(n));
      plainFound = true;
    }
  }
  return runs;
}

}  // namespace

// ---- set-up and shut-down --------------------------------------------------

RunSession::RunSession(Config& config, const CommandLine& args, std::FILE* out, Host& host)
    : config_(config), args_(args), stdOut_(out), host_(host), output_(out) {
  // Registers this session with the configuration, the kit and the module output stream; the
  // destructor undoes each registration.
  config_.setUserInterface(this);
  kit::simulation.setEnvironment(this);
  kit::mout.setSink(&output_);
  kit::mout.setEnabled(true);
}

RunSession::~RunSession() {
  // Clears every kit pointer into this session, so the kit holds none once the session's members
  // are destroyed.
  shutDown();
  kit::simulation.setVectorManager(nullptr);
  kit::simulation.setScalarManager(nullptr);
  kit::simulation.setEnvironment(nullptr);
  kit::simulation.setTraceSends(false);
  kit::mout.setSink(nullptr);
  kit::mout.setEnabled(true);
  kit::mout.clearLineOpen();
  config_.setUserInterface(nullptr);
}

void RunSession::setUp() {
  // Help writes the options and returns without setting up, which leaves the session unusable and
  // makes runLoop return 1.
  if (args_.has('h')) {
    writeHelpText(kit::mout);
    return;
  }
  try {
    doSetUp();
    // Set only when doSetUp() completes; an exception leaves the session unusable after showing
    // the error.
    usable_ = true;
  } catch (const std::exception& e) {
    showError(e);
  }
}

void RunSession::doSetUp() {
  // Read first, because the precisions in the start-up options shape the vector and scalar
  // managers built below.
  startup_ = readStartupOptions(config_, this);
  const std::string runsToExecute = config_.getString(Key::RunsToExecute, "");
  config_.getInt(Key::ExtraStackKb, 8);  // no coroutines here: read, no effect

  vectorManager_ = std::make_unique<FileOutputVectorManager>(config_, startup_.outputVectorPrecision);
  scalarManager_ = std::make_unique<FileOutputScalarManager>(config_, startup_.outputScalarPrecision);
  kit::simulation.setVectorManager(vectorManager_.get());
  kit::simulation.setScalarManager(scalarManager_.get());
  snapshotFile_ = std::make_unique<SnapshotFile>(config_);
  eventLog_ = std::make_unique<EventLogFile>(config_, startup_.outputVectorPrecision);
  runRecordFile_ = std::make_unique<RunRecordFile>(config_);
  paramResolver_ = std::make_unique<ParamResolver>(config_, *this);

  // -r wins over the runs-to-execute key, which wins over the run sections found in the
  // configuration.
  if (!args_.value('r').empty()) {
    runListText_ = args_.value('r');
  } else if (!runsToExecute.empty()) {
    runListText_ = runsToExecute;
  } else {
    runListText_ = RunList::fromSectionNames(config_.sectionNames());
    // With neither an option, a key nor any run section, run 1 is executed.
    if (runListText_.empty()) runListText_ = "1";
  }
  // Last: opening the output file truncates it, which needs the result
  // files and the run list to be checked against first.
  openOutputFile();
}

void RunSession::openOutputFile() {
  std::string name = config_.getFilenames(Key::OutputFile, "");
  if (name.empty()) return;
  // The host name is appended before the clash check, so the name checked is the one opened.
  if (startup_.fnameAppendHost) name = appendHostToFileName(name);
  // Written to the real standard output before redirection, so the notice stays on the terminal.
  std::fprintf(stdOut_, "Console: redirecting output to file `%s'...\n", name.c_str());
  std::fflush(stdOut_);
  // Throws before fopen with "w" can truncate a file that another result file of some run also
  // names.
  refuseOutputFileClash(name);
  std::FILE* f = std::fopen(name.c_str(), "w");
  // The exception reaches setUp(), which shows it, so no run executes.
  if (f == nullptr) throw kit::RuntimeError(kit::strprintf("Cannot open output file `%s'", name.c_str()), nullptr);
  output_.redirectTo(f, name);
}

void RunSession::refuseOutputFileClash(const std::string& name) const {
  RunList list;
  if (!RunList::parse(runListText_, list)) return;  // no run will start
  // Each run's records say what the run itself read, not what this check
  // read for the others.
  Config::LookupsForOtherRuns forOthers(config_);
  // Checks each run that can name its files differently, with the output file added to that run's
  // own result files.
  for (int run : runsWithOwnSettings(list, config_.sections())) {
    std::vector<ResultFileUse> files = resultFilesOf(run);
    files.push_back({"output-file", name});
    refuseSharedResultFiles(files);
  }
}

std::vector<ResultFileUse> RunSession::resultFilesOf(int runNumber) const {
  std::vector<ResultFileUse> files = {{"output-vector-file", vectorManager_->fileNameFor(runNumber)},
                                      {"output-scalar-file", scalarManager_->fileNameFor(runNumber)},
                                      {"snapshot-file", snapshotFile_->fileNameFor(runNumber)}};
  // The event log and the run record join the list only when they record this run.
  if (eventLog_->recordsRun(runNumber)) files.push_back({"eventlog-file", eventLog_->fileNameFor(runNumber)});
  if (runRecordFile_->recordsRun(runNumber))
    files.push_back({"output-run-record-file", runRecordFile_->fileNameFor(runNumber)});
  return files;
}

void RunSession::shutDown() {
  // A network left over is deleted, with any error shown rather than thrown.
  if (kit::simulation.hasNetwork()) showingErrors([] { kit::simulation.deleteNetwork(); });
  std::fflush(output_.file());
  // The kit is unhooked from the managers before they are destroyed, so it never points at a freed
  // manager.
  kit::simulation.setVectorManager(nullptr);
  kit::simulation.setScalarManager(nullptr);
  kit::simulation.setRecorder(nullptr);
  // Closing reports nothing more: every run already ended its files.
  vectorManager_.reset();
  scalarManager_.reset();
  eventLog_.reset();
}

// ---- a run ------------------------------------------------------------------

int RunSession::stopBeforeAnyRun() {
  putMessage(std::string(kStopSignal) + ".");
  // 2 is runLoop's exit code for a stop.
  return 2;
}

void RunSession::refuseSharedFilesOf(int runNumber) const {
  // Every name is compared before any file is touched: the start of one
  // file would delete, or its writes corrupt, the results in the other.
  std::vector<ResultFileUse> files = resultFilesOf(runNumber);
  // The output file is added only when output was redirected to one.
  if (output_.redirected()) files.push_back({"output-file", output_.fileName()});
  refuseSharedResultFiles(files);
}

void RunSession::startResultFiles(int runNumber, const std::string& networkName) {
  // Every name is checked before any startRun() can create or truncate a file.
  refuseSharedFilesOf(runNumber);
  vectorManager_->startRun(runNumber);
  scalarManager_->startRun(runNumber, networkName);
  snapshotFile_->startRun(runNumber);
}

bool RunSession::executeRun(int runNumber) {
  // Cleared, so that showError() keeps the first error of this run, not one from an earlier run.
  runError_.clear();
  beginConfigUsage();
  std::fprintf(output_.file(), "\nPreparing for Run #%d...\n", runNumber);
  std::fflush(output_.file());
  // Its flags record how far the run got; the clean-up below reads them.
  RunProgress progress;
  bool ok = runUpToFinish(runNumber, progress);
  // Errors in the clean-up are reported as happening while ending the run.
  activity_ = "ending the run";
  // Resets per-run kit state, so the next run starts without this run's traces, recorder, context
  // module or disabled output, even after an error.
  kit::simulation.setTraceSends(false);
  kit::simulation.setRecorder(nullptr);
  kit::simulation.setContextModule(nullptr);
  kit::mout.setEnabled(true);
  // Managers that were never started are not ended; a failure to end them marks the run failed.
  if (progress.managersStarted && !endResultFiles()) ok = false;
  if (progress.logStarted && !showingErrors([this] { eventLog_->endRun(); })) ok = false;
  // Comes before the network is deleted, because it summarises the system module's parameters.
  if (runRecordFile_->recording()) describeModelForRecord(progress);
  if (kit::simulation.hasNetwork() && !deleteNetworkOfRun(progress)) ok = false;
  std::fflush(output_.file());
  // Warns about unused entries only when the event loop was reached.
  reportConfigUsage(runNumber);
  // Last, so the record gets the final ok and the first error text.
  if (runRecordFile_->recording() && !endRunRecord(ok, progress, runNumber)) ok = false;
  return ok;
}

bool RunSession::runUpToFinish(int runNumber, RunProgress& progress) {
  try {
    // The run record starts first, so that even a failure during set-up is recorded.
    startRunRecord(runNumber);
    kit::NetworkType* type = setUpNetwork(runNumber, progress);
    initializeRun(runNumber, *type, progress);
    runAndFinish(runNumber);
    return true;
  } catch (const kit::StopRequest& stop) {
    // Set-up or initialisation was cut short: a stop, not an error, but the
    // modules were not all initialised, so finish() is not called.
    progress.stoppedBeforeFinish = true;
    output_.completeModuleOutputLine();
    putMessage(stop.text() + ".");
    if (runRecordFile_->recording()) runRecordFile_->record().stopReason = stop.text() + ".";
    // A stop is not a failure: the run counts as ok, and the record marks it interrupted.
    return true;
  } catch (const std::exception& e) {
    output_.completeModuleOutputLine();
    showError(e);
    // Any other exception fails the run, after completing an open module line so the error starts
    // a line of its own.
    return false;
  }
}

kit::NetworkType* RunSession::setUpNetwork(int runNumber, RunProgress& progress) {
  readRunOptions(runNumber);
  RunRecord* record = runRecordFile_->recording() ? &runRecordFile_->record() : nullptr;
  if (record != nullptr) {
    record->network = opt_.network;
    noteRngOptions(*record);
  }
  // RNGs are created for each run with its run number; the seeds go into the record only when one
  // is kept.
  kit::simulation.setRngs(createRngs(config_, startup_.numRngs, startup_.rngClass, runNumber, output_.stream(),
                                     record != nullptr ? &record->seeds : nullptr));
  // Set before the network is built, because building it reads the parameters.
  paramResolver_->setRunNumber(runNumber);
  kit::NetworkType* type = kit::NetworkType::find(opt_.network);
  if (type == nullptr) {
    throw kit::RuntimeError(kit::strprintf("Network `%s' not found, check .ini files", opt_.network.c_str()), nullptr);
  }
  std::fprintf(output_.file(), "Setting up network `%s'...\n", opt_.network.c_str());
  std::fflush(output_.file());
  startEventLog(runNumber, type->name(), progress);
  kit::simulation.setupNetwork(type);
  // Set only after setupNetwork() returns. A throw leaves it false, and deleteNetworkOfRun then
  // treats the network as partial.
  progress.built = true;
  return type;
}

void RunSession::startEventLog(int runNumber, const std::string& networkName, RunProgress& progress) {
  EventLogFile* log = nullptr;
  if (eventLog_->recordsRun(runNumber)) {
    refuseSharedFilesOf(runNumber);
    progress.logStarted = true;
    eventLog_->startRun(runNumber, networkName);
    log = eventLog_.get();
  }
  // The host is told even when there is no log, with a null pointer.
  host_.startRecording(runNumber, networkName, log);
}

void RunSession::initializeRun(int runNumber, const kit::NetworkType& type, RunProgress& progress) {
  std::fputs("Initializing...\n", output_.file());
  std::fflush(output_.file());
  // The clock starts from 0 for each run; Stepping opens and closes its stretches.
  runClock_.reset();
  // Set before startResultFiles(), so that a throw inside it still makes executeRun end the
  // managers.
  progress.managersStarted = true;
  startResultFiles(runNumber, type.name());
  kit::simulation.startRun();
  // Set after the kit's run start; describeModelForRecord reads the event count and time only
  // after it.
  progress.clockStarted = true;
  // Sends are traced only in normal mode, even when message-trace is on.
  kit::simulation.setTraceSends(opt_.display.messageTrace && !opt_.expressMode);
  kit::simulation.callInitialize();
  // contextChanged() switched output per module during initialisation; it is switched back on for
  // the console's own lines.
  kit::mout.setEnabled(true);
}

void RunSession::runAndFinish(int runNumber) {
  std::fputs("\nRunning simulation...\n", output_.file());
  std::fflush(output_.file());
  // Marks that the event loop was reached, which reportConfigUsage() requires before it warns.
  eventLoopReached_ = true;
  activity_ = "running the events";
  const std::string reason = host_.runEvents();
  // The log ends with the loop: finish() belongs to no event.
  kit::simulation.setRecorder(nullptr);
  kit::mout.setEnabled(true);
  // The host's reason text, such as a limit or a stop, is shown as a message and stored in the
  // record.
  putMessage(reason);
  if (runRecordFile_->recording()) runRecordFile_->record().stopReason = reason;

  std::fprintf(output_.file(), "\nCalling finish() at end of Run #%d...\n", runNumber);
  std::fflush(output_.file());
  kit::simulation.callFinish();
  output_.completeModuleOutputLine();
}

void RunSession::startRunRecord(int runNumber) {
  // Runs the record does not cover skip both the clash check and the start.
  if (!runRecordFile_->recordsRun(runNumber)) return;
  // The record is appended at the run's end, whatever happens before: its
  // file must be known not to be another result file of the run already.
  refuseSharedFilesOf(runNumber);
  runRecordFile_->startRun(runNumber);
}

void RunSession::noteRngOptions(RunRecord& record) const {
  // The start-up options' own lookups again: they found these entries
  // already, so the usage and read records stay as they were.  An entry
  // with an empty value leaves the default.
  auto setting = [](const Config::Entry* e) { return e != nullptr && !e->value().empty() ? e : nullptr; };
  record.rngClass = startup_.rngClass;
  record.rngClassEntry = setting(config_.find(Key::RngClass));
  record.numRngs = startup_.numRngs;
  record.numRngsEntry = setting(config_.find(Key::NumRngs));
}

void RunSession::describeModelForRecord(const RunProgress& progress) {
  RunRecord& record = runRecordFile_->record();
  record.parameters.summarise(kit::simulation.systemModule());
  // Before the kit's run start, both still count the run before.
  if (progress.clockStarted) {
    record.events = kit::simulation.eventNumber();
    record.simulatedTime = kit::simulation.simTime();
  }
}

bool RunSession::endRunRecord(bool ok, const RunProgress& progress, int runNumber) {
  RunRecord& record = runRecordFile_->record();
  // An interrupted run is one stopped before finish(), or one whose loop reason is exactly the
  // stop text plus ".".
  const bool stopped = progress.stoppedBeforeFinish || record.stopReason == std::string(kStopSignal) + ".";
  // An error outranks an interruption, which outranks completion.
  record.status = !ok       ? RunRecord::Status::ERROR
                  : stopped ? RunRecord::Status::INTERRUPTED
                            : RunRecord::Status::COMPLETED;
  record.error = runError_;
  // The record claims a scalar block only if the managers started and the scalar manager reports
  // one appended.
  record.scalarBlock = progress.managersStarted && scalarManager_->appendedBlock();
  // The names were resolved when the record started, so this cannot fail.
  record.resultFiles = resultFilesOf(runNumber);
  return showingErrors([this] { runRecordFile_->endRun(); });
}

// Runs a step, turns any exception into a shown error, and reports success as a bool.
bool RunSession::showingErrors(const std::function<void()>& step) {
  try {
    step();
    return true;
  } catch (const std::exception& e) {
    showError(e);
    return false;
  }
}

bool RunSession::endResultFiles() {
  // Each file is ended even when the other fails: both hold the run's results.
  const bool vectorsEnded = showingErrors([this] { vectorManager_->endRun(); });
  const bool scalarsEnded = showingErrors([this] { scalarManager_->endRun(); });
  return vectorsEnded && scalarsEnded;
}

bool RunSession::deleteNetworkOfRun(const RunProgress& progress) {
  // A network whose set-up failed part-way, or whose modules were stopped
  // before finish() could free what they hold, is removed without listing
  // what they held.
  deletingPartialNetwork_ = !progress.built || progress.stoppedBeforeFinish;
  const bool ok = showingErrors([] { kit::simulation.deleteNetwork(); });
  deletingPartialNetwork_ = false;
  return ok;
}

void RunSession::beginConfigUsage() {
  // The configuration starts counting this run's usage of its entries.
  config_.beginRun();
  eventLoopReached_ = false;
  activity_ = "setting up the run";
}

void RunSession::reportConfigUsage(int runNumber) {
  if (eventLoopReached_) warnUnusedEntries(config_, runNumber);
}

void RunSession::readRunOptions(int runNumber) {
  // The run's section name, e.g. "Run 5", is used for each lookup below together with the default
  // shown.
  const std::string runSection = kit::strprintf("Run %d", runNumber);
  RunOptions o;
  o.network = config_.getString(runSection, Key::Network, "default");
  o.simTimeLimit = config_.getTime(runSection, Key::SimTimeLimit, 0);
  o.loopWallClockLimit = config_.getTime(runSection, Key::CpuTimeLimit, 0);
  o.expressMode = config_.getBool(runSection, Key::ExpressMode, false);
  o.autoflush = config_.getBool(runSection, Key::Autoflush, false);
  o.display.moduleMessages = config_.getBool(runSection, Key::ModuleMessages, true);
  o.display.eventBanners = config_.getBool(runSection, Key::EventBanners, true);
  o.display.eventBannerDetails = config_.getBool(runSection, Key::EventBannerDetails, false);
  o.display.messageTrace = config_.getBool(runSection, Key::MessageTrace, false);
  o.display.statusFrequency = config_.getInt(runSection, Key::StatusFrequency, 100000);
  o.display.performanceDisplay = config_.getBool(runSection, Key::PerformanceDisplay, true);
  // Assigned only after every lookup succeeds; a throw above leaves the previous options in place.
  opt_ = o;
  output_.setAutoflush(o.autoflush);
  warnObsoleteRunKeys(config_, runNumber, this);
}

// ---- a run's events, in the interface's steps -------------------------------

std::string RunSession::stopReasonText(const kit::Termination& t) {
  if (t.hasModule()) {
    return kit::strprintf("Module (%s) %s: %s.", t.moduleClassName().c_str(), t.moduleFullPath().c_str(),
                          t.text().c_str());
  }
  return t.text() + ".";
}

kit::RunLimits RunSession::runLimits() {
  kit::RunLimits limits;
  limits.simTimeLimit = opt_.simTimeLimit;
  // A limit of 0 adds no rule; any other limit is checked in whole seconds on the coarse clock.
  if (opt_.loopWallClockLimit != 0) {
    const double limit = opt_.loopWallClockLimit;
    // The rule captures this session, so the limits it returns must not outlive it.
    limits.rules.push_back({kCpuTimeLimit, [this, limit] { return runClock_.reachedWholeSeconds(limit); }});
  }
  return limits;
}

RunSession::Stepping::Stepping(RunSession& session) : session_(session) { session_.runClock_.start(); }

RunSession::Stepping::~Stepping() { session_.runClock_.stop(); }

kit::RunEnd RunSession::Stepping::step(const kit::RunLimits& limits, kit::EventObserver* observer) {
  return kit::simulation.run(limits, observer);
}

void RunSession::showError(const std::exception& e) {
  // Module errors name the module; allocation failures name the current activity; anything else
  // uses what().
  const auto* re = dynamic_cast<const kit::RuntimeError*>(&e);
  std::string text;
  if (re != nullptr && re->hasModule()) {
    text = kit::strprintf("Error in module (%s) %s: %s.", re->moduleClassName().c_str(), re->moduleFullPath().c_str(),
                          re->text().c_str());
  } else if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) {
    text = std::string("Error: Out of memory while ") + activity_ + ".";
  } else {
    text = std::string("Error: ") + e.what() + ".";
  }
  putMessage(text);
  // Only the first error of a run is kept for its record, but every error is shown.
  if (runError_.empty()) runError_ = text;
}

// ---- kit::Environment -------------------------------------------------------

void RunSession::readParam(kit::Param& p) {
  // Before doSetUp() creates the resolver, parameters are read the kit's default way.
  if (paramResolver_ == nullptr) {
    kit::Environment::readParam(p);
    return;
  }
  paramResolver_->resolve(p);
  // Each resolved input is noted in the record when one is kept.
  if (runRecordFile_->recording()) runRecordFile_->record().parameters.noteInput(&p);
}

bool RunSession::readDesignValue(kit::Param& p) {
  if (paramResolver_ == nullptr || !paramResolver_->resolveDesignValue(p)) return false;
  if (runRecordFile_->recording()) runRecordFile_->record().parameters.noteInput(&p);
  return true;
}

void RunSession::moduleCreated(kit::Module* m) {
  const std::string path = m->fullPath();
  RunRecord* record = runRecordFile_->recording() ? &runRecordFile_->record() : nullptr;
  std::vector<const Config::Entry*> sources;
  // The module's RNG map comes from the configuration for its path; the entries it was taken from
  // are collected only for the record.
  std::vector<int> map = moduleRngMap(config_, path, startup_.numRngs, record != nullptr ? &sources : nullptr);
  if (record != nullptr && !map.empty()) record->mappings.note(path, map, sources);
  // An empty map leaves the module's RNGs as they are.
  if (!map.empty()) m->setRngMap(std::move(map));
  // A per-module key for its path, defaulting to true, sets the flag that banners and module
  // output test.
  m->setOutputEnabled(config_.getBool(KeyName(Key::ModuleOutput, {path}), true));
}

void RunSession::contextChanged(kit::Module* m, Phase phase) {
  activity_ = phaseActivity(phase, activity_);
  // Module output is on during finish(), outside any module, or when module-messages is on and the
  // module's flag is set.
  kit::mout.setEnabled(phase == Phase::FINISH || m == nullptr || (opt_.display.moduleMessages && m->outputEnabled()));
}

void RunSession::messageSent(const kit::Message* msg) {
  std::fprintf(output_.file(), "SENT:   %s\n", msg->info().c_str());
}

void RunSession::undisposedObject(const std::string& className, const std::string& fullPath) {
  // Written to the process's standard output, not to the output file, even when output is
  // redirected.
  std::fprintf(stdOut_, "undisposed: (%s) %s\n", className.c_str(), fullPath.c_str());
}

bool RunSession::listUndisposed() const {
  // Undisposed objects are listed only when asked for, when performGc is off, and when the network
  // being deleted is not partial.
  return startup_.printUndisposed && !startup_.performGc && !deletingPartialNetwork_;
}

}  // namespace run
