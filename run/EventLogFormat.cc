/*
 * Formats event log records as text appended to a caller's string, one complete line per call.
 * Fields are separated by single spaces, integers are decimal, times go through
 * formatResultNumber() at the object's precision and strings are quoted with backslash escapes.
 * The module, display, bubble, event, send and end lines follow the same field order as those
 * EventLogFile writes. Window lines and fact lines, whose record word and fields the caller
 * chooses, come in addition. Nothing is ever cleared from out, so many lines can be batched into
 * one string.
 */
#include "run/EventLogFormat.h"

#include <charconv>
#include <cstring>

#include "kit/Message.h"
#include "kit/Module.h"
#include "run/ResultNumber.h"

namespace run {

namespace {

void putWord(std::string& out, const char* word) { out.append(word, std::strlen(word)); }

void putInt(std::string& out, long long value) {
  // One space plus at most twenty characters for any long long fits in 24.
  char text[24];
  text[0] = ' ';
  out.append(text, static_cast<std::size_t>(std::to_chars(text + 1, text + sizeof text, value).ptr - text));
}

void putString(std::string& out, std::string_view text) {
  out += " \"";
  // Runs without a character to escape go in one piece.
  std::size_t from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Only backslash, double quote, newline and tab are escaped; other control characters are
    // copied as they are.
    const char* escaped = c == '\\' ? "\\\\" : c == '"' ? "\\\"" : c == '\n' ? "\\n" : c == '\t' ? "\\t" : nullptr;
    if (escaped == nullptr) continue;
    // For the text a"b this appends a, then the two characters backslash and quote, and the append
    // after the loop adds b.
    out.append(text.data() + from, i - from);
    out.append(escaped, 2);
    from = i + 1;
  }
  out.append(text.data() + from, text.size() - from);
  out += '"';
}

}  // namespace

void EventLogFormat::putTime(std::string& out, double value) const {
  char text[2 + kMaxResultPrecision + 16];
  text[0] = ' ';
  const char* end = formatResultNumber(text + 1, text + sizeof text, value, precision_);
  out.append(text, static_cast<std::size_t>(end - text));
}

void EventLogFormat::version(std::string& out) const {
  putWord(out, "elog");
  putInt(out, kVersion);
  out += '\n';
}

void EventLogFormat::run(std::string& out, int runNumber, std::string_view network) const {
  putWord(out, "run");
  putInt(out, runNumber);
  putString(out, network);
  out += '\n';
}

void EventLogFormat::config(std::string& out, std::string_view section, std::string_view key,
                            std::string_view value) const {
  putWord(out, "config");
  putString(out, section);
  putString(out, key);
  putString(out, value);
  out += '\n';
}

void EventLogFormat::window(std::string& out, kit::SimTime start, kit::SimTime end) const {
  putWord(out, "window");
  putTime(out, start);
  // An end of 0 is left out, so the line then carries only the start time.
  if (end != 0) putTime(out, end);
  out += '\n';
}

void EventLogFormat::module(std::string& out, const kit::Module& module) const {
  putWord(out, "module");
  putInt(out, module.id());
  putInt(out, module.parentModule() != nullptr ? module.parentModule()->id() : -1);
  putString(out, module.fullPath());
  putString(out, module.className());
  out += '\n';
}

void EventLogFormat::display(std::string& out, const kit::Module& module, std::string_view displayString) const {
  putWord(out, "display");
  putInt(out, module.id());
  putString(out, displayString);
  out += '\n';
}

void EventLogFormat::bubble(std::string& out, const kit::Module& module, std::string_view text) const {
  putWord(out, "bubble");
  putInt(out, module.id());
  putString(out, text);
  out += '\n';
}

void EventLogFormat::event(std::string& out, long eventNumber, kit::SimTime t, const kit::Module& module,
                           long long messageId, const kit::Message& msg, kit::SimTime sendTime) const {
  putWord(out, "event");
  putInt(out, eventNumber);
  putTime(out, t);
  putInt(out, module.id());
  putInt(out, messageId);
  putInt(out, msg.kind());
  putInt(out, msg.senderModuleId());
  putTime(out, sendTime);
  putString(out, msg.name());
  out += '\n';
}

void EventLogFormat::send(std::string& out, long long messageId, const kit::Message& msg) const {
  putWord(out, "send");
  putInt(out, messageId);
  putInt(out, msg.kind());
  putInt(out, msg.senderModuleId());
  putInt(out, msg.arrivalModule() != nullptr ? msg.arrivalModule()->id() : -1);
  putTime(out, msg.arrivalTime());
  putString(out, msg.name());
  out += '\n';
}

void EventLogFormat::fact(std::string& out, kit::SimTime t, const kit::Module& module, const char* record,
                          std::span<const kit::FactField> fields) const {
  // The record word is the caller's and is followed by the time and the module id before the
  // fields.
  putWord(out, record);
  putTime(out, t);
  putInt(out, module.id());
  for (const kit::FactField& f : fields) {
    switch (f.type()) {
      case kit::FactField::Type::INTEGER: putInt(out, f.integer()); break;
      case kit::FactField::Type::TIME: putTime(out, f.time()); break;
      case kit::FactField::Type::WORD:
        // A word field gets its separating space here and is written bare, neither quoted nor
        // escaped, unlike putString().
        out += ' ';
        putWord(out, f.word());
        break;
    }
  }
  out += '\n';
}

void EventLogFormat::end(std::string& out, long events, kit::SimTime t) const {
  putWord(out, "end");
  putInt(out, events);
  putTime(out, t);
  out += '\n';
}

}  // namespace run
