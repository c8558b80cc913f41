// BrowserRecorder: the kit's event recorder while the Browser interface
// runs: it writes the live feed's record lines, and hands everything on to
// the run's event log when the run records one, so that the log holds what
// a console run's log holds.
//
// Record lines are the event log's records, in its format (EventLogFile.h),
// so that the page reads the same text from a file or live; here each line
// is a server-sent event's data line ("data: <record>\n"), collected until
// the Browser takes them (take()) to publish them.
//   - Always: the head (elog, run, config), module, display, bubble, end.
//   - `event` and `send` lines only while setEventLines(true): stepping or
//     running slowly.  Running fast they would swamp the page and the loop.
// Message ids and send times are kept as the log keeps them, so an `event`
// line is the log's line whatever mode the run was in before.
//
// The event loop of a browser run is cut into slices, and the kit tells
// the recorder of the end of each; the end of the run is only what the
// Browser says it is: runEnded() passes nothing on, endRun() writes the
// `end` record and tells the log.
//
// (The formatting of the records is a copy of the log's, until the log's
// formatter is shared.)
#ifndef ZORVIN_RUN_BROWSERRECORDER_H_
#define ZORVIN_RUN_BROWSERRECORDER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kit/EventRecorder.h"
#include "run/SendTimes.h"

namespace run {

class Config;

class BrowserRecorder : public kit::EventRecorder {
 public:
  // `precision`: significant digits of the times, as in the log.
  BrowserRecorder(const Config& config, int precision) : config_(config), precision_(precision) {}

  // A new run, before its network is built; `log` (may be nullptr) is its
  // event log, already started.
  void startRun(int runNumber, const std::string& networkName, kit::EventRecorder* log);
  void setEventLines(bool on) { eventLines_ = on; }
  // The run's event loop ended after `events` events at time t.
  void endRun(long events, kit::SimTime t);
  // The data lines written since the last call.
  std::string take();
  bool hasLines() const { return !lines_.empty(); }

  // kit::EventRecorder.
  void moduleCreated(const kit::Module& module) override;
  void displayStringSet(const kit::Module& module, const std::string& displayString) override;
  void bubble(const kit::Module& module, const char* text) override;
  void eventBegins(long eventNumber, kit::SimTime t, const kit::Module& module, const kit::Message& msg) override;
  void messageSent(const kit::Message& msg, kit::SimTime sendTime) override;
  void runEnded(long events, kit::SimTime t) override;

 private:
  void writeHead(int runNumber, const std::string& networkName);
  long long messageId(const kit::Message& msg) const;
  void begin(const char* word);
  void putInt(long long value);
  void putTime(double value);
  void putString(std::string_view text);
  void endLine() { lines_ += '\n'; }

  const Config& config_;
  const int precision_;
  kit::EventRecorder* log_ = nullptr;
  bool eventLines_ = false;
  uint64_t firstMessageId_ = 0;
  SendTimes sendTimes_;
  std::string lines_;
};

}  // namespace run

#endif  // ZORVIN_RUN_BROWSERRECORDER_H_
