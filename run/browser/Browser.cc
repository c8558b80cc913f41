/*
 * Runs the session's runs under the control of a web page. runLoop waits on the channel for a
 * setup request and has the session execute that run. runEvents then alternates between serving
 * the page's requests and running slices of events in the current mode, and afterSlice moves
 * phase_ and adapts the fast slice size. publish gathers the reset marker, recorder lines, module
 * output, notices and status into one chunk for the feed. The page's requests are taken only on
 * this thread, between slices, so phase_ and mode_ change nowhere else.
 */
#include "run/browser/Browser.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "kit/Error.h"
#include "kit/Module.h"
#include "kit/Simulation.h"
#include "run/browser/BrowserQueries.h"
#include "run/browser/BrowserServer.h"
#include "run/config/Config.h"
#include "run/config/ValueConversions.h"
#include "run/console/CommandLine.h"
#include "run/console/EventDisplay.h"
#include "run/console/UserInterfaceType.h"
#include "run/results/EventLogFile.h"
#include "run/results/JsonWriter.h"
#include "run/results/ResultNumber.h"

namespace run {

namespace {

using namespace std::chrono_literals;

// The page is refreshed at most this often.
constexpr auto kPublishEvery = 50ms;
// Running (not fast): events per refresh, so that the page can show each.
constexpr long kRunEventsPerRefresh = 1000;
// Waiting for the page: a stop signal ends the wait at once
// (BrowserChannel::take), so this only bounds one call of it.
constexpr auto kIdleWait = 1000ms;
// Runs listed for the page to choose from.
constexpr std::size_t kRunsListed = 1000;
// Upper bound for the k of an events query; answer clamps k into 1 to this.
constexpr std::size_t kMaxNextEvents = 1000;
// Module output sent to the page at one refresh, at most (its end).
constexpr std::size_t kOutputPerRefresh = 200000;

// Factory handed to UserInterfaceType by registerType.
std::unique_ptr<RunInterface> createBrowser(Config& config, const CommandLine& args, std::FILE* out, std::FILE* in) {
  return std::make_unique<Browser>(config, args, out, in);
}

// Indexed by the Phase value, so the names must follow the enumerator order IDLE to ENDED.
const char* phaseName(int phase) {
  static const char* const kNames[] = {"idle", "setting up", "paused", "running", "ended"};
  return kNames[phase];
}

const char* modeName(int mode) {
  // Both UNTIL_TIME and UNTIL_EVENT show as "until" to the page.
  static const char* const kNames[] = {"step", "run", "fast", "until", "until"};
  return kNames[mode];
}

}  // namespace

void Browser::registerType() { UserInterfaceType::add(NAME, DESCRIPTION, SCORE, createBrowser); }

Browser::Browser(Config& config, const CommandLine& args, std::FILE* out, std::FILE* in)
    : session_(config, args, out, *this),
      prompt_(session_.output(), in),
      tee_(*this),
      runsNamed_(!args.value('r').empty()) {
  // From here on every module output write goes through tee_, reaching both the run output and
  // pendingOutput_.
  kit::mout.setSink(&tee_);
}

Browser::~Browser() {
  // The server's threads are stopped first, and the sink goes back to the session's output,
  // because tee_ refers to this object and dies with it.
  if (server_ != nullptr) server_->stop();
  kit::mout.setSink(&session_.output());
}

void Browser::OutputTee::write(const char* s, std::streamsize n) {
  browser_.session_.output().write(s, n);
  // Output builds up until the next publish, which sends it and clears it.
  browser_.pendingOutput_.append(s, static_cast<std::size_t>(n));
}

// ---- set-up and shut-down --------------------------------------------------

void Browser::setUp() {
  session_.setUp();
  if (!session_.usable()) return;
  // Runs also count as named when runs-to-execute is set, which is read only after the session's
  // set-up has loaded the configuration.
  runsNamed_ = runsNamed_ || !session_.config().getString(Key::RunsToExecute, "").empty();
  try {
    startServer();
  } catch (const std::exception& e) {
    session_.output().putMessage(std::string("Error: ") + e.what() + ".");
    // A server that fails to start makes the session unusable, so runLoop then returns 1 without
    // running anything.
    session_.markUnusable();
  }
}

void Browser::startServer() {
  const long port = session_.config().getInt(Key::BrowserPort, 0);
  // Example: browser-port=70000 or -1 is refused; 0 passes.
  if (port < 0 || port > 65535)
    throw kit::RuntimeError::format("Configuration error: browser-port=%ld: a port is 0 to 65535", port);
  // The recorder writes times as the event log and the vector file do.
  recorder_ = std::make_unique<BrowserRecorder>(session_.config(), session_.vectorPrecision());
  server_ = std::make_unique<BrowserServer>(access_, channel_, feed_);
  server_->start(static_cast<int>(port));
  std::fprintf(session_.standardOutput(), "Browser: open %s in a web browser\n", access_.address().c_str());
  // Flushed so that whoever reads standard output sees the address before any run starts.
  std::fflush(session_.standardOutput());
}

void Browser::shutDown() {
  if (server_ != nullptr) server_->stop();
  session_.shutDown();
}

void Browser::putMessage(const std::string& text) {
  session_.output().putMessage(text);
  JsonWriter w;
  w.value(text);
  // The text is quoted as JSON and queued as a notice event, which the next publish sends.
  pendingMessages_ += "event: notice\ndata: " + w.text() + "\n\n";
}

bool Browser::askParameter(const std::string& prompt, const std::string& defaultValue, bool hasDefault,
                           std::string& answer) {
  return prompt_.ask(prompt, defaultValue, hasDefault, answer);
}

// ---- waiting for the page ------------------------------------------------------

int Browser::runLoop() {
  // Exit codes: 1 when unusable, when the run list fails to parse, or when any run failed;
  // otherwise 2. The loop ends only on a stop request.
  if (!session_.usable()) return 1;
  if (!RunList::parse(session_.runListText(), runList_)) {
    putMessage("Error parsing list of runs to execute: `" + session_.runListText() + "'");
    return 1;
  }
  if (kit::Simulation::stopRequested) return session_.stopBeforeAnyRun();
  bool failed = false;
  // A user who named the runs finds the first one set up, paused, when the
  // page opens; otherwise the page chooses.
  int run = runsNamed_ && !runList_.ranges().empty() ? runList_.ranges().front().first : 0;
  while (!kit::Simulation::stopRequested) {
    if (run == 0) run = awaitSetUpRequest();
    // take returns empty after at most kIdleWait, so the stop flag is checked again at least that
    // often.
    if (run == 0) continue;
    runNumber_ = run;
    phase_ = Phase::SETTING_UP;
    publish();
    // A run's failure changes only the final exit code; the loop goes on waiting for the next
    // setup.
    if (!session_.executeRun(run)) failed = true;
    phase_ = Phase::IDLE;
    publish();
    run = 0;
  }
  return failed ? 1 : 2;
}

int Browser::awaitSetUpRequest() {
  std::optional<BrowserChannel::Taken> t = channel_.take(kIdleWait);
  if (!t) return 0;
  // Example: "setup run=abc" gives 0 from atoi and goes to answer, which replies "no such run:
  // abc" while idle.
  const int run = t->request().verb == "setup" ? std::atoi(t->request().param("run").c_str()) : 0;
  if (run <= 0 || phase_ != Phase::IDLE) {
    answer(*t);
    return 0;
  }
  // Only runs in the parsed list can be set up, whichever number the page sends.
  if (!runList_.holds(run)) {
    t->answer(refusal("run " + std::to_string(run) + " is not in the run list"));
    return 0;
  }
  runNumber_ = run;
  // phase_ is set before the reply so the status in the answer already reads "setting up".
  phase_ = Phase::SETTING_UP;
  t->answer(ok(statusJson()));
  return run;
}

void Browser::startRecording(int runNumber, const std::string& networkName, EventLogFile* log) {
  // Feed and queued output are cleared, and newRun_ makes the next publish start with a reset
  // event carrying the run number.
  feed_.reset();
  newRun_ = true;
  pendingOutput_.clear();
  recorder_->startRun(runNumber, networkName, log);
  kit::simulation.setRecorder(recorder_.get());
}

// ---- requests ------------------------------------------------------------------

void Browser::serveRequests(std::chrono::milliseconds wait) {
  // With no wait and nothing queued it returns at once, which keeps each running slice cheap.
  if (wait.count() == 0 && !channel_.pending()) return;
  const Phase phase = phase_;
  const Mode mode = mode_;
  // Only the first take waits up to `wait`; later takes of 0ms drain what is already queued.
  for (std::optional<BrowserChannel::Taken> t = channel_.take(wait); t; t = channel_.take(0ms)) answer(*t);
  // Every page hears of a change at once, in the feed's order.
  if (phase_ != phase || mode_ != mode) publish();
}

void Browser::answer(BrowserChannel::Taken& t) {
  const BrowserRequest& r = t.request();
  // The state is answered in any phase; module and events queries need a run set up.
  if (r.verb == "state") return t.answer(stateJson());
  const bool inRun = phase_ == Phase::PAUSED || phase_ == Phase::RUNNING || phase_ == Phase::ENDED;
  if (r.verb == "module" || r.verb == "events") {
    if (!inRun) return t.answer(refusal("no run is set up"));
    if (r.verb == "events") {
      // Example: a missing k or k=0 gives 1, and k=5000 gives kMaxNextEvents.
      const long k = std::clamp(std::atol(r.param("k").c_str()), 1L, static_cast<long>(kMaxNextEvents));
      return t.answer(nextEventsJson(static_cast<std::size_t>(k), session_.vectorPrecision()));
    }
    const kit::Module* m = kit::simulation.module(std::atoi(r.param("id").c_str()));
    return t.answer(m != nullptr ? moduleJson(*m) : refusal("no module has the id " + r.param("id")));
  }
  if (r.verb == "setup") {
    // A valid setup is consumed in awaitSetUpRequest while idle, so any setup reaching here is
    // refused, for the reason matching the phase.
    return t.answer(refusal(phase_ == Phase::SETTING_UP ? "a run is being set up"
                            : inRun                     ? "finish the run before setting one up"
                                                        : "no such run: " + r.param("run")));
  }
  if (!inRun) return t.answer(refusal("no run is set up"));
  t.answer(drive(r));
}

std::string Browser::drive(const BrowserRequest& r) {
  // finish is accepted even after the run has ended; every other command is then refused.
  if (r.verb == "finish") {
    finishRequested_ = true;
    return ok(statusJson());
  }
  if (phase_ == Phase::ENDED) return refusal("the run has ended (" + endReason_ + "); finish it");
  if (r.verb == "stop") {
    phase_ = Phase::PAUSED;
    stepsLeft_ = 0;
  } else if (r.verb == "step") {
    // Steps asked for one after the other are all made; a step while the
    // run goes on stops it after one more event.
    stepsLeft_ = phase_ == Phase::RUNNING && mode_ == Mode::STEP ? stepsLeft_ + 1 : 1;
    mode_ = Mode::STEP;
    phase_ = Phase::RUNNING;
  } else if (r.verb == "run" || r.verb == "fast") {
    mode_ = r.verb == "run" ? Mode::RUN : Mode::FAST;
    phase_ = Phase::RUNNING;
  } else if (r.verb == "until") {
    const std::string refused = runUntil(r);
    if (!refused.empty()) return refused;
  }
  return ok(statusJson());
}

std::string Browser::runUntil(const BrowserRequest& r) {
  // An event parameter takes precedence over time. On refusal, mode and phase stay as they were.
  if (!r.param("event").empty()) {
    long n = 0;
    if (!parseInt(r.param("event"), n) || n <= kit::simulation.eventNumber())
      return refusal("run until event: give an event number after the current one, " +
                     std::to_string(kit::simulation.eventNumber()));
    untilEvent_ = n;
    mode_ = Mode::UNTIL_EVENT;
  } else {
    double t = 0;
    if (!parseTime(r.param("time"), t) || t < kit::simulation.simTime())
      return refusal("run until time: give a simulated time such as 1.5s, not before the current time");
    untilTime_ = t;
    mode_ = Mode::UNTIL_TIME;
  }
  phase_ = Phase::RUNNING;
  return "";
}

// ---- the event loop ---------------------------------------------------------------

std::string Browser::runEvents() {
  // Each run starts paused before its first event, with no finish pending and no reason.
  const kit::RunLimits base = session_.runLimits();
  phase_ = Phase::PAUSED;
  finishRequested_ = false;
  endReason_.clear();
  stepsLeft_ = 0;
  publish();
  for (;;) {
    // While paused or ended it blocks up to kIdleWait for a request; while running it only polls.
    serveRequests(phase_ == Phase::RUNNING ? 0ms : kIdleWait);
    const bool stop = kit::Simulation::stopRequested;
    if (finishRequested_ || stop) {
      // A run that already ended on its own keeps its reason; otherwise the reason is the stop
      // signal text or FINISH_REQUESTED.
      if (phase_ != Phase::ENDED)
        endOfRun(stop ? std::string(kit::StopRequest::TEXT) + "." : std::string(FINISH_REQUESTED) + ".");
      publish();
      // The ending reason is handed back to the session as the run's stop reason.
      return endReason_;
    }
    if (phase_ == Phase::RUNNING) runSlice(base);
  }
}

kit::RunLimits Browser::sliceLimits(const kit::RunLimits& base) const {
  kit::RunLimits limits = base;
  switch (mode_) {
    case Mode::STEP: limits.eventLimit = 1; break;
    case Mode::RUN: limits.eventLimit = kRunEventsPerRefresh; break;
    case Mode::FAST: limits.eventLimit = fastSlice_; break;
    case Mode::UNTIL_TIME:
      limits.eventLimit = fastSlice_;
      limits.horizon = untilTime_;
      break;
    case Mode::UNTIL_EVENT:
      // Example: at event 950 with untilEvent_ 1000 and fastSlice_ 1000, the slice is 50 events,
      // so it stops exactly at the target.
      limits.eventLimit = std::min(fastSlice_, untilEvent_ - kit::simulation.eventNumber());
      break;
  }
  return limits;
}

void Browser::runSlice(const kit::RunLimits& base) {
  // Slow modes record event and send lines and show module output without banners; fast modes
  // silence module output for the slice.
  const bool slow = mode_ == Mode::STEP || mode_ == Mode::RUN;
  recorder_->setEventLines(slow);
  EventDisplayOptions display = session_.runOptions().display;
  display.eventBanners = false;
  EventBanners moduleOutput(session_.output(), session_.runClock(), display);
  if (!slow) kit::mout.setEnabled(false);
  const Clock::time_point start = Clock::now();
  kit::RunEnd end{kit::RunEnd::Reason::RULE, nullptr};
  try {
    RunSession::Stepping stepping(session_);
    // A Stepping object lives only for this slice, around the one call to step.
    end = stepping.step(sliceLimits(base), slow ? &moduleOutput : nullptr);
  } catch (const kit::Termination& t) {
    // A termination ends the run with the session's text for it, skipping the slice's bookkeeping.
    endOfRun(RunSession::stopReasonText(t));
    return;
  }
  kit::mout.setEnabled(true);
  afterSlice(end, Clock::now() - start);
}

void Browser::afterSlice(const kit::RunEnd& end, Clock::duration took) {
  using Reason = kit::RunEnd::Reason;
  if (mode_ != Mode::STEP && mode_ != Mode::RUN && end.reason == Reason::EVENT_LIMIT) {
    // The next slice takes about as long as a refresh.
    const double ratio = std::chrono::duration<double>(kPublishEvery) / std::max(took, Clock::duration(1us));
    fastSlice_ =
        std::clamp(static_cast<long>(static_cast<double>(fastSlice_) * std::min(ratio, 4.0)), 100L, 100000000L);
  }
  switch (end.reason) {
    case Reason::EVENT_LIMIT:
      // Each event-limit end of a step slice uses up one step, and the last one pauses the run.
      if (mode_ == Mode::STEP && --stepsLeft_ <= 0) phase_ = Phase::PAUSED;
      if (mode_ == Mode::UNTIL_EVENT && kit::simulation.eventNumber() >= untilEvent_) phase_ = Phase::PAUSED;
      break;
    // A horizon end means the until time was reached, which pauses the run; any other reason ends
    // the run with its text.
    case Reason::HORIZON: phase_ = Phase::PAUSED; break;
    default: endOfRun(std::string(end.text) + "."); break;
  }
  // Stepping publishes after every event so that the page can show each one.
  if (phase_ != Phase::RUNNING || mode_ == Mode::STEP) {
    publish();
  } else if (mode_ == Mode::RUN) {
    // Slowly: the rest of the refresh is waited, serving the page.
    const auto wait = kPublishEvery - (Clock::now() - lastPublish_);
    if (wait > Clock::duration::zero()) serveRequests(std::chrono::duration_cast<std::chrono::milliseconds>(wait));
    publishIfDue();
  } else {
    publishIfDue();
  }
}

void Browser::endOfRun(const std::string& reason) {
  // The run stays set up in ENDED until the page sends finish or a stop request arrives.
  endReason_ = reason;
  phase_ = Phase::ENDED;
  recorder_->endRun(kit::simulation.eventNumber(), kit::simulation.simTime());
}

// ---- the feed ---------------------------------------------------------------------

void Browser::publishIfDue() {
  if (Clock::now() - lastPublish_ >= kPublishEvery) publish();
}

void Browser::publish() {
  const Clock::time_point now = Clock::now();
  const double seconds = std::chrono::duration<double>(now - lastPublish_).count();
  const long events = kit::simulation.eventNumber();
  // The rate is nonzero only while running; requiring events >= eventsAtLastPublish_ gives 0
  // instead of a negative rate after a new run resets the count.
  eventsPerSecond_ = phase_ == Phase::RUNNING && seconds > 0 && events >= eventsAtLastPublish_
                         ? static_cast<double>(events - eventsAtLastPublish_) / seconds
                         : 0;
  lastPublish_ = now;
  eventsAtLastPublish_ = events;

  std::string chunk;
  if (newRun_) {
    chunk += "event: reset\ndata: " + std::to_string(runNumber_) + "\n\n";
    newRun_ = false;
  }
  if (recorder_->hasLines()) {
    chunk += recorder_->take();
    chunk += '\n';
  }
  if (!pendingOutput_.empty()) {
    // The pane keeps the end of the output; the rest is on the console.
    if (pendingOutput_.size() > kOutputPerRefresh) {
      const std::size_t cut = pendingOutput_.size() - kOutputPerRefresh;
      pendingOutput_ =
          "[" + std::to_string(cut) + " bytes of module output before, on the console]\n" + pendingOutput_.substr(cut);
    }
    JsonWriter w;
    w.value(pendingOutput_);
    chunk += "event: output\ndata: " + w.text() + "\n\n";
    pendingOutput_.clear();
  }
  // Notices follow the output, and the status always comes last in the chunk.
  chunk += pendingMessages_;
  pendingMessages_.clear();
  chunk += "event: status\ndata: " + statusJson() + "\n\n";
  feed_.publish(std::move(chunk));
}

std::string Browser::statusJson() const {
  const int precision = session_.vectorPrecision();
  // The time is formatted as in the result files at vector precision, in a buffer sized by
  // resultNumberMaxLength for that precision.
  std::vector<char> time(resultNumberMaxLength(precision));
  char* end = formatResultNumber(time.data(), time.data() + time.size(), kit::simulation.simTime(), precision);
  JsonWriter w;
  w.beginObject()
      .field("phase", phaseName(static_cast<int>(phase_)))
      .field("mode", modeName(static_cast<int>(mode_)))
      .field("run", runNumber_)
      .field("event", kit::simulation.eventNumber())
      .field("time", std::string_view(time.data(), static_cast<std::size_t>(end - time.data())))
      .field("eventsPerSecond", eventsPerSecond_)
      .field("reason", endReason_)
      .endObject();
  return w.text();
}

std::string Browser::stateJson() const {
  JsonWriter runs;
  runs.beginArray();
  std::size_t listed = 0;
  for (const RunList::Range& r : runList_.ranges()) {
    // At most kRunsListed numbers are listed across all ranges. Example: ranges 1..600 and
    // 700..1500 list 600 and then 400.
    for (long n = r.first; n <= r.last && listed < kRunsListed; ++n, ++listed) runs.value(n);
  }
  runs.endArray();
  return "{\"runs\":" + runs.text() + ",\"status\":" + statusJson() + "}";
}

// The status is already JSON and is spliced in unquoted.
std::string Browser::ok(const std::string& status) { return "{\"ok\":true,\"status\":" + status + "}"; }

std::string Browser::refusal(const std::string& why) {
  JsonWriter w;
  // The reason is escaped by JsonWriter, so run numbers and parameters quoted in it stay valid
  // JSON.
  w.beginObject().field("ok", false).field("error", why).endObject();
  return w.text();
}

}  // namespace run
