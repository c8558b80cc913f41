// EventLogFormat: the text of every record of the event log, one whole
// line each ("\n" included) appended to a caller's buffer.  The log file
// (run/results/EventLogFile.h, which describes the format) and any live feed of
// the same records format them here, so that a feed's lines are byte for
// byte what the log holds.
//
// Strings are quoted with the four escapes \\ \" \n \t; integers are
// decimal; times are written as the vector file writes them, "%.*g" at the
// precision given (`output-vector-precision`); a fact's words are written
// bare.  The version, the record words and the number of fields of each
// record come from the format's description (formats/EventLogSchema.h,
// generated from tools/zorvin/formats/event-log.json, which the Python
// reader and the page read too).  Message ids are the caller's (the log counts them from its run's
// first message, kit::Message::nextId() when it starts); the send time of
// an `event` record is the caller's too (run/results/SendTimes.h keeps them as the
// log does).  Nothing is allocated beyond the growth of `out`.
#ifndef ZORVIN_RUN_EVENTLOGFORMAT_H_
#define ZORVIN_RUN_EVENTLOGFORMAT_H_

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "formats/EventLogSchema.h"
#include "kit/EventRecorder.h"
#include "kit/SimTime.h"

namespace kit {
class Message;
class Module;
}  // namespace kit

namespace run {

class EventLogFormat {
 public:
  // The version the `elog` record states.
  static constexpr int kVersion = formats::event_log::kVersion;

  explicit EventLogFormat(int precision) : precision_(precision) {}

  void version(std::string& out) const;
  void run(std::string& out, int runNumber, std::string_view network) const;
  void config(std::string& out, std::string_view section, std::string_view key, std::string_view value) const;
  // `end` 0: the window has no upper bound (and the record no end field).
  void window(std::string& out, kit::SimTime start, kit::SimTime end) const;
  void module(std::string& out, const kit::Module& module) const;
  void display(std::string& out, const kit::Module& module, std::string_view displayString) const;
  void bubble(std::string& out, const kit::Module& module, std::string_view text) const;
  void event(std::string& out, long eventNumber, kit::SimTime t, const kit::Module& module, long long messageId,
             const kit::Message& msg, kit::SimTime sendTime) const;
  void send(std::string& out, long long messageId, const kit::Message& msg) const;
  void fact(std::string& out, kit::SimTime t, const kit::Module& module, const char* record,
            std::span<const kit::FactField> fields) const;
  void end(std::string& out, long events, kit::SimTime t) const;

 private:
  // Room for a time field with its blank.
  std::size_t timeRoom() const;

  const int precision_;
};

}  // namespace run

#endif  // ZORVIN_RUN_EVENTLOGFORMAT_H_
