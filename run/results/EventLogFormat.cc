/*
 * Formats each event-log record as one text line appended to a caller's string. Every public
 * method first adds up a worst-case size from the room helpers for its fields. It then builds a
 * Record over that room, writes the record word and the fields in the description's order, and
 * calls end(), which adds the line end and shrinks the string to what was written. Times go
 * through formatResultNumber at the stored precision, so a call's output depends only on its
 * arguments and precision_.
 */
#include "run/results/EventLogFormat.h"

#include <charconv>
#include <cstring>

#include "kit/Message.h"
#include "kit/Module.h"
#include "run/results/ResultNumber.h"

namespace run {

namespace {

namespace word = formats::event_log::word;
namespace fields = formats::event_log::fields;
// Each function below writes its record's fields in the description's
// order; a description that gains or loses a field stops the build here
// until the function follows it.
static_assert(fields::kElog == 1 && fields::kRun == 2 && fields::kConfig == 3 && fields::kWindow == 2 &&
              fields::kModule == 4 && fields::kDisplay == 2 && fields::kBubble == 2 && fields::kEvent == 8 &&
              fields::kSend == 6 && fields::kEnd == 2);

// Room for an integer field with its blank, sign included.
constexpr std::size_t kIntegerRoom = 21;

// A bare word plus the blank before it. It is also counted for a record's leading word, which is
// written without a blank, so one character of that room goes unused.
std::size_t wordRoom(const char* word) { return 1 + std::strlen(word); }
// At worst every character is escaped.
std::size_t stringRoom(std::string_view text) { return 3 + 2 * text.size(); }

// One record written at the end of `out`: room for at most `room`
// characters is made at once and the fields are written into it, so that a
// field costs no check and no call; end() writes the line end and cuts off
// the room left over.
class Record {
 public:
  // The extra character is for the line end written by end(), and p_ starts at the first reserved
  // byte. Every later write relies on the caller's room covering all fields, since nothing
  // compares p_ with the string's size.
  Record(std::string& out, std::size_t room) : out_(out) {
    const std::size_t start = out.size();
    out.resize(start + room + 1);
    p_ = out.data() + start;
  }
  // Writes no blank, so it serves as the first field of a line; blankWord() adds the separator for
  // later words.
  Record& word(const char* w) {
    const std::size_t size = std::strlen(w);
    std::memcpy(p_, w, size);
    p_ += size;
    return *this;
  }
  Record& blankWord(const char* w) {
    *p_++ = ' ';
    return word(w);
  }
  Record& integer(long long value) {
    *p_++ = ' ';
    // The limit leaves out the blank already written; 20 characters hold any long long, for
    // example -9223372036854775808.
    p_ = std::to_chars(p_, p_ + kIntegerRoom - 1, value).ptr;
    return *this;
  }
  Record& time(double value, int precision) {
    *p_++ = ' ';
    // The bound is the room timeRoom() counts after the blank.
    p_ = formatResultNumber(p_, p_ + resultNumberMaxLength(precision), value, precision);
    return *this;
  }
  Record& string(std::string_view text) {
    *p_++ = ' ';
    *p_++ = '"';
    // Only four characters are escaped, each into two, which is why stringRoom counts two per
    // character plus the blank and the two quotes. For example, a"b is written as the seven
    // characters blank, "a\"b" inside a room of 9.
    for (const char c : text) {
      switch (c) {
        case '\\':
          *p_++ = '\\';
          *p_++ = '\\';
          break;
        case '"':
          *p_++ = '\\';
          *p_++ = '"';
          break;
        case '\n':
          *p_++ = '\\';
          *p_++ = 'n';
          break;
        case '\t':
          *p_++ = '\\';
          *p_++ = 't';
          break;
        default: *p_++ = c;
      }
    }
    *p_++ = '"';
    return *this;
  }
  void end() {
    *p_++ = '\n';
    // Drops the unused tail of the reservation; data() still points at the same buffer because the
    // string is not resized between the constructor and this call.
    out_.resize(static_cast<std::size_t>(p_ - out_.data()));
  }

 private:
  std::string& out_;
  char* p_;
};

}  // namespace

std::size_t EventLogFormat::timeRoom() const { return 1 + resultNumberMaxLength(precision_); }

void EventLogFormat::version(std::string& out) const {
  Record(out, wordRoom(word::kElog) + kIntegerRoom).word(word::kElog).integer(kVersion).end();
}

void EventLogFormat::run(std::string& out, int runNumber, std::string_view network) const {
  Record(out, wordRoom(word::kRun) + kIntegerRoom + stringRoom(network))
      .word(word::kRun)
      .integer(runNumber)
      .string(network)
      .end();
}

void EventLogFormat::config(std::string& out, std::string_view section, std::string_view key,
                            std::string_view value) const {
  Record(out, wordRoom(word::kConfig) + stringRoom(section) + stringRoom(key) + stringRoom(value))
      .word(word::kConfig)
      .string(section)
      .string(key)
      .string(value)
      .end();
}

void EventLogFormat::window(std::string& out, kit::SimTime start, kit::SimTime end) const {
  // Room for two times is reserved even when the end field is left out; end() trims what is not
  // used.
  Record r(out, wordRoom(word::kWindow) + 2 * timeRoom());
  r.word(word::kWindow).time(start, precision_);
  if (end != 0) r.time(end, precision_);
  r.end();
}

void EventLogFormat::module(std::string& out, const kit::Module& module) const {
  const std::string path = module.fullPath();
  const std::string_view type = module.className();
  // The parent id is -1 for a module without a parent, so a root module still fills the field.
  Record(out, wordRoom(word::kModule) + 2 * kIntegerRoom + stringRoom(path) + stringRoom(type))
      .word(word::kModule)
      .integer(module.id())
      .integer(module.parentModule() != nullptr ? module.parentModule()->id() : -1)
      .string(path)
      .string(type)
      .end();
}

void EventLogFormat::display(std::string& out, const kit::Module& module, std::string_view displayString) const {
  Record(out, wordRoom(word::kDisplay) + kIntegerRoom + stringRoom(displayString))
      .word(word::kDisplay)
      .integer(module.id())
      .string(displayString)
      .end();
}

void EventLogFormat::bubble(std::string& out, const kit::Module& module, std::string_view text) const {
  Record(out, wordRoom(word::kBubble) + kIntegerRoom + stringRoom(text))
      .word(word::kBubble)
      .integer(module.id())
      .string(text)
      .end();
}

void EventLogFormat::event(std::string& out, long eventNumber, kit::SimTime t, const kit::Module& module,
                           long long messageId, const kit::Message& msg, kit::SimTime sendTime) const {
  const std::string_view name = msg.name();
  // Five integers (event number, module id, message id, kind, sender id) and two times (event
  // time, send time).
  Record(out, wordRoom(word::kEvent) + 5 * kIntegerRoom + 2 * timeRoom() + stringRoom(name))
      .word(word::kEvent)
      .integer(eventNumber)
      .time(t, precision_)
      .integer(module.id())
      .integer(messageId)
      .integer(msg.kind())
      .integer(msg.senderModuleId())
      .time(sendTime, precision_)
      .string(name)
      .end();
}

void EventLogFormat::send(std::string& out, long long messageId, const kit::Message& msg) const {
  const std::string_view name = msg.name();
  // The arrival module id is -1 when the message has none; the arrival time is read from the
  // message itself.
  Record(out, wordRoom(word::kSend) + 4 * kIntegerRoom + timeRoom() + stringRoom(name))
      .word(word::kSend)
      .integer(messageId)
      .integer(msg.kind())
      .integer(msg.senderModuleId())
      .integer(msg.arrivalModule() != nullptr ? msg.arrivalModule()->id() : -1)
      .time(msg.arrivalTime(), precision_)
      .string(name)
      .end();
}

void EventLogFormat::fact(std::string& out, kit::SimTime t, const kit::Module& module, const char* record,
                          std::span<const kit::FactField> fields) const {
  // A fact carries the caller's record word, the time and the module id, then any number of typed
  // fields, so the room is summed field by field; any type other than WORD or TIME is counted as
  // an integer.
  std::size_t room = wordRoom(record) + timeRoom() + kIntegerRoom;
  for (const kit::FactField& f : fields) {
    room += f.type() == kit::FactField::Type::WORD   ? wordRoom(f.word())
            : f.type() == kit::FactField::Type::TIME ? timeRoom()
                                                     : kIntegerRoom;
  }
  Record r(out, room);
  r.word(record).time(t, precision_).integer(module.id());
  for (const kit::FactField& f : fields) {
    switch (f.type()) {
      case kit::FactField::Type::INTEGER: r.integer(f.integer()); break;
      case kit::FactField::Type::TIME: r.time(f.time(), precision_); break;
      // Words go out bare and unquoted, so their room is only the word and its blank.
      case kit::FactField::Type::WORD: r.blankWord(f.word()); break;
    }
  }
  r.end();
}

void EventLogFormat::end(std::string& out, long events, kit::SimTime t) const {
  Record(out, wordRoom(word::kEnd) + kIntegerRoom + timeRoom())
      .word(word::kEnd)
      .integer(events)
      .time(t, precision_)
      .end();
}

}  // namespace run
