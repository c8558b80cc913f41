// BrowserRecorder: the kit's event recorder while the Browser interface
// runs: it writes the live feed's record lines, and hands everything on to
// the run's event log when the run records one, so that the log holds what
// a console run's log holds.
//
// Record lines are the event log's records, formatted by the log's own
// formatter (EventLogFormat), so that the page reads the same text from a
// file or live; here each line is a server-sent event's data line
// ("data: <record>\n"), collected until the Browser takes them (take()) to
// publish them.
//   - Always: the head (elog, run, config), module, display, bubble, the
//     model's facts, end.  No `window` records: the feed carries the whole
//     run, whatever windows the log records.
//   - `event` and `send` lines only while setEventLines(true): stepping or
//     running slowly.  Running fast they would swamp the page and the loop.
// Message ids and send times are kept as the log keeps them, so an `event`
// line is the log's line whatever mode the run was in before.
//
// The event loop of a browser run is cut into slices, and the kit tells
// the recorder of the end of each; the end of the run is only what the
// Browser says it is: runEnded() passes nothing on, endRun() writes the
// `end` record and tells the log.
#ifndef ZORVIN_RUN_BROWSERRECORDER_H_
#define ZORVIN_RUN_BROWSERRECORDER_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "kit/EventRecorder.h"
#include "run/results/EventLogFormat.h"
#include "run/results/SendTimes.h"

namespace run {

class Config;

class BrowserRecorder : public kit::EventRecorder {
 public:
  // `precision`: significant digits of the times, as in the log.
  BrowserRecorder(const Config& config, int precision) : config_(config), format_(precision) {}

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
  void fact(kit::SimTime t, const kit::Module& module, const char* record,
            std::span<const kit::FactField> fields) override;
  void eventBegins(long eventNumber, kit::SimTime t, const kit::Module& module, const kit::Message& msg) override;
  void messageSent(const kit::Message& msg, kit::SimTime sendTime) override;
  void runEnded(long events, kit::SimTime t) override;

 private:
  // Opens a data line; the formatter writes the record after it.
  std::string& line() { return lines_ += "data: "; }
  long long messageId(const kit::Message& msg) const;

  const Config& config_;
  const EventLogFormat format_;
  kit::EventRecorder* log_ = nullptr;
  bool eventLines_ = false;
  uint64_t firstMessageId_ = 0;
  SendTimes sendTimes_;
  std::string lines_;
};

}  // namespace run

#endif  // ZORVIN_RUN_BROWSERRECORDER_H_
