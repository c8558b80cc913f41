// EventLogFile: the event log of a run, the kit's event recorder written to
// a text file: the module tree, every display string and bubble, one line
// per event followed by the sends made while handling it, and the facts
// that the model reports as they happen.
//
// Format (version 2): UTF-8, one record per line, "\n" line ends, a record
// word first, fields separated by one blank.  Strings stand between double
// quotes with four escapes, \\ \" \n \t (every other byte stands for
// itself); integers are decimal; words are bare lower-case letters and
// hyphens; times are written as the vector file writes them ("%.*g" at
// `output-vector-precision`), so that a time in the log equals the same
// time in the vector file as text.  The lines are formatted by
// run/results/EventLogFormat.h.
//   elog 2
//   run <run number> "<network type>"
//   config "<section>" "<key>" "<value as written>"
//       every entry of the common sections and of the run's own section,
//       in store order
//   window <start> [<end>]
//       one per window of `eventlog-recording-intervals`, in its order,
//       and none without it; no end: no upper bound
//   module <id> <parent id, -1 for the top> "<full path>" "<type name>"
//   display <module id> "<display string>"
//   bubble <module id> "<text>"
//   event <number> <time> <module id> <message id> <kind> <sender id, -1
//       for none> <send time> "<message name>"
//   send <message id> <kind> <sender id> <arrival module id>
//       <arrival time> "<message name>"
//   <fact word> <time> <module id> <field>...
//       a fact of the model, reported by that module at that time; the
//       model's facts are (node: a node index, as the model's own output
//       names nodes):
//         neighbour <node> onehop|twohop     an Air's neighbour lists, at
//             initialisation: one-hop in list order, two-hop as found
//         queue <length> arrived|dropped|taken|returned    a MAC's queue
//             after a stream's message joined it, or was dropped (queue
//             full), its head was taken to contend, or a loser's message
//             was put back
//         tournament <number> <start-of-tournament time> <bits>
//             <priority>|listen   a MAC's part in a tournament, at its
//             reference instant: its own count, when its start of
//             tournament began, the priority bits compared, and the
//             priority it contends with or `listen`
//         bit <bit index> dominant|repeat|none heard|quiet
//             winning|lost|out   the end of a bit at a MAC: what it sent
//             (its dominant bit in sub-slot 1, a repeat in sub-slot 2),
//             whether it heard a dominant bit, and whether it still
//             contends, lost in this bit, or did not contend (listener,
//             or lost before)
//         win <number>    the winner hands its data message to its radio
//         medium carrier-on|carrier-off|data|data-end   an Air puts its
//             radio's message on the medium
//         lost <node>     the neighbour got no copy of that carrier-on
//         collision       a Radio found a collision of data messages
//         prioerror <node> onehop|twohop <its priority> <message
//             priority>   an Air's priority verification failed for the
//             neighbour of that list
//         open            the Observer's tournament opened
//         close <number> <transmissions> <collisions> <prioritization
//             errors>    the Observer closed and recorded its tournament:
//             its point of the vectors
//   end <events handled> <time>
// `display`, `bubble`, fact and `send` lines belong to the `event` line
// before them, or to the set-up and initialisation before the first one.
// Message ids count from the first message created after the run started
// recording (0), so a run's log is the same whichever runs came before it.
//
// `eventlog-recording-intervals` (a comma-separated list of windows in the
// syntax of an output vector's interval) limits the events written to those
// whose time lies in a window, each with its own lines; what precedes the
// first event and the `end` line are always written.
//
// Life cycle: startRun() before the network is built; when the run records
// (`record-eventlog`, default false) it resolves the name (`eventlog-file`,
// default "zorvin.elog", by the rules of the other per-run result files)
// and replaces the old file with the log's head; the caller then makes it
// the kit's recorder (kit::Simulation::setRecorder) until endRun(), which
// closes the file.  A run that does not record touches no file.  Records
// are formatted into a large buffer of the writer's own, written out
// whenever it fills; nothing is flushed per line and nothing is allocated
// per record.
//
// Every failure is a kit::RuntimeError: the two interval errors (with
// "event log recording interval"), "Cannot remove old event log file
// `%s': %s", "Cannot open output file `%s'", "Cannot write event log file
// `%s'".
#ifndef ZORVIN_RUN_EVENTLOGFILE_H_
#define ZORVIN_RUN_EVENTLOGFILE_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kit/EventRecorder.h"
#include "run/results/EventLogFormat.h"
#include "run/results/ResultFile.h"
#include "run/results/SendTimes.h"
#include "run/results/VectorWindow.h"

namespace run {

class Config;

class EventLogFile : public kit::EventRecorder {
 public:
  // `precision`: significant digits of the times (`output-vector-precision`,
  // read once at program start).  Reads `fname-append-host` once.
  EventLogFile(const Config& config, int precision);
  ~EventLogFile() override;
  EventLogFile(const EventLogFile&) = delete;
  EventLogFile& operator=(const EventLogFile&) = delete;

  // Whether run `runNumber` records (`record-eventlog`, run section then
  // `General`).
  bool recordsRun(int runNumber) const;
  // The name the log of run `runNumber` has; raises the host-name error
  // (see ResultFileName.h).
  std::string fileNameFor(int runNumber) const;

  void startRun(int runNumber, const std::string& networkName);
  // Closes the file, reporting a failed flush or close.
  void endRun();
  bool recording() const { return file_.isOpen(); }
  // The file name resolved by the last recording startRun() (empty before).
  const std::string& fileName() const { return file_.name(); }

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
  void writeHead(int runNumber, const std::string& networkName);
  long long messageId(const kit::Message& msg) const;

  // Writes the buffer out once it holds a record beyond its size.
  void recorded() {
    if (buffer_.size() >= kBufferSize) writeBuffer();
  }
  void writeBuffer();

  // Long bursts of short lines, written out a megabyte at a time (stdio
  // passes a write of that size straight to the file).
  static constexpr std::size_t kBufferSize = 1 << 20;

  const Config& config_;
  const EventLogFormat format_;
  const bool appendHost_;
  ResultFile file_;
  std::string buffer_;
  std::vector<VectorWindow> windows_;  // empty: every event
  // Whether the lines of the current event are written; true during set-up
  // and initialisation.
  bool inWindow_ = true;
  uint64_t firstMessageId_ = 0;
  // Taken out at the message's delivery; the entry of a message cancelled
  // and deleted stays until the run ends (a timer that is cancelled is
  // usually sent again under the same id).
  SendTimes sendTimes_;
};

}  // namespace run

#endif  // ZORVIN_RUN_EVENTLOGFILE_H_
