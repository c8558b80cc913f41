// Browser: the user interface that runs a RunSession's runs interactively,
// watched and driven from a web browser ("Browser", score 5: the console
// stays the default).  `-u Browser` or `user-interface = Browser` starts it.
//
// At set-up, after the session's set-up, it listens on the loopback
// address (`browser-port` in [General], default 0: a free port) and writes
// "Browser: open http://127.0.0.1:PORT/?token=TOKEN in a web browser" to
// standard output; only requests with that token are answered
// (BrowserAccess, BrowserServer).  When the user named the runs (-r or
// `runs-to-execute`), the first one is set up at once and pauses before its
// first event, for the page to find so.  Then it waits for the page:
//   setup N      sets up run N of the run list (-r, `runs-to-execute` or the
//                run sections, as the console's list) exactly as the console
//                does, and pauses before its first event;
//   step         handles one event; run: handles events, at most a thousand
//                per twentieth of a second, with module output as in the
//                console's normal mode; fast: as fast as it can, module
//                output dropped as in express mode; until time=T / event=N:
//                fast, up to the last event at or before T / until N events
//                were handled; stop: pauses;
//   finish       ends the run: finish(), the result files' end, the network
//                deleted, as the console ends a run; the stop reason shown
//                is the run's own (a limit reached) or "Finish requested in
//                the browser -- simulation stopped";
// and answers queries (the state, a module's inspector, the next events)
// between events.  Only one run is set up at a time: the page sets up a
// run again once the last one is finished.  A run finished this way writes
// the same result files, byte for byte, as the console's run of the same
// configuration up to the same point.
//
// The live feed (BrowserFeed, BrowserRecorder) carries the event log's
// records (the model's facts among them), `event` and `send` lines only
// while stepping or running slowly, the module output, the messages and a status (event number, simulated time, events
// per second) at most about 20 times a second.  Fast, the loop runs in slices of about a twentieth of a second and pays
// nothing per event but the kit's recorder calls.
//
// SIGINT and SIGTERM end the program as on the console: a run in progress
// is finished (finish() runs, the files are whole), exit code 2.  Every
// wait of the simulation thread for the page is BrowserChannel::take,
// which a stop signal ends at once however it lands.  The
// server ends with the program.  The simulation runs on the main thread
// only; the server's threads reach it through BrowserChannel.
#ifndef ZORVIN_RUN_BROWSER_H_
#define ZORVIN_RUN_BROWSER_H_

#include <chrono>
#include <memory>
#include <string>

#include "kit/ModuleOutput.h"
#include "kit/RunLimits.h"
#include "run/browser/BrowserAccess.h"
#include "run/browser/BrowserChannel.h"
#include "run/browser/BrowserFeed.h"
#include "run/browser/BrowserRecorder.h"
#include "run/config/RunList.h"
#include "run/console/Prompt.h"
#include "run/console/RunInterface.h"
#include "run/console/RunSession.h"

namespace run {

class BrowserServer;
class CommandLine;
class Config;
class EventLogFile;

class Browser : public RunInterface, private RunSession::Host {
 public:
  static constexpr const char* NAME = "Browser";
  static constexpr const char* DESCRIPTION = "interactive runs, watched and driven in a web browser";
  static constexpr int SCORE = 5;
  static constexpr const char* FINISH_REQUESTED = "Finish requested in the browser -- simulation stopped";
  // Makes the interface known to UserInterfaceType (idempotent).
  static void registerType();

  Browser(Config& config, const CommandLine& args, std::FILE* out, std::FILE* in);
  ~Browser() override;
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

  void setUp() override;
  int runLoop() override;
  void shutDown() override;

 private:
  // RunSession::Host: messages go to the run output and to the page,
  // parameters are asked on the terminal as by the console.
  void putMessage(const std::string& text) override;
  bool askParameter(const std::string& prompt, const std::string& defaultValue, bool hasDefault,
                    std::string& answer) override;
  std::string runEvents() override;
  void startRecording(int runNumber, const std::string& networkName, EventLogFile* log) override;

  enum class Phase { IDLE, SETTING_UP, PAUSED, RUNNING, ENDED };
  enum class Mode { STEP, RUN, FAST, UNTIL_TIME, UNTIL_EVENT };
  using Clock = std::chrono::steady_clock;

  // Module output: to the run output as on the console, and to the page.
  class OutputTee : public kit::ModuleOutputSink {
   public:
    explicit OutputTee(Browser& b) : browser_(b) {}
    void write(const char* s, std::streamsize n) override;

   private:
    Browser& browser_;
  };

  void startServer();
  // Waits for the page to ask for a run to be set up, answering its other
  // requests: the run's number, or 0 when none was asked in this wait.
  int awaitSetUpRequest();
  // Serves the page's requests until the run is to go on: waits up to
  // `wait` for the first one.
  void serveRequests(std::chrono::milliseconds wait);
  void answer(BrowserChannel::Taken& t);
  // The answer to a command that drives the run set up.
  std::string drive(const BrowserRequest& r);
  std::string runUntil(const BrowserRequest& r);
  // One slice of the event loop in the current mode.
  void runSlice(const kit::RunLimits& base);
  kit::RunLimits sliceLimits(const kit::RunLimits& base) const;
  void afterSlice(const kit::RunEnd& end, Clock::duration took);
  void endOfRun(const std::string& reason);
  // Sends what collected since the last time to the pages.
  void publish();
  void publishIfDue();
  std::string statusJson() const;
  std::string stateJson() const;
  static std::string ok(const std::string& status);
  static std::string refusal(const std::string& why);

  // Declared first: the session outlives everything the interface holds.
  RunSession session_;
  Prompt prompt_;
  BrowserAccess access_;
  BrowserChannel channel_;
  BrowserFeed feed_;
  std::unique_ptr<BrowserServer> server_;
  std::unique_ptr<BrowserRecorder> recorder_;
  OutputTee tee_;
  RunList runList_;
  bool runsNamed_;  // by -r or runs-to-execute

  Phase phase_ = Phase::IDLE;
  Mode mode_ = Mode::STEP;
  int runNumber_ = 0;  // the run set up, or the last one
  long stepsLeft_ = 0;
  double untilTime_ = 0;
  long untilEvent_ = 0;
  bool finishRequested_ = false;
  std::string endReason_;  // the stop reason, once the run ended
  long fastSlice_ = 1000;  // events per slice running fast, adapted
  bool newRun_ = false;
  std::string pendingOutput_;
  std::string pendingMessages_;
  Clock::time_point lastPublish_;
  long eventsAtLastPublish_ = 0;
  double eventsPerSecond_ = 0;
};

}  // namespace run

#endif  // ZORVIN_RUN_BROWSER_H_
