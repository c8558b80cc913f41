/*
 * Writes a run's event log as text lines, one record per line, into a one-megabyte buffer that
 * reaches the file only when it fills or at endRun(). startRun() ends any previous log and checks
 * the run's config to decide whether to record. If it records, it parses the recording intervals,
 * replaces the old file and writes the head. The kit then reports modules, events, sends, display
 * strings and bubbles, and runEnded() adds the closing line. Each line is begin(), then
 * putInt/putTime/putString fields, then endLine(), all writing through room(), which flushes or
 * grows the buffer first. inWindow_, set at each event, decides whether that event and the send,
 * display and bubble lines after it are written; module and end lines are written regardless.
 */
#include "run/EventLogFile.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "kit/Message.h"
#include "kit/Module.h"
#include "run/Config.h"
#include "run/ResultFileName.h"
#include "run/ResultNumber.h"

namespace run {

namespace {

// Long bursts of short lines, written out a megabyte at a time (stdio
// passes a write of that size straight to the file).
constexpr std::size_t kBufferSize = 1 << 20;

constexpr const char* kIntervalWhat = "event log recording interval";

}  // namespace

EventLogFile::EventLogFile(const Config& config, int precision)
    : config_(config),
      precision_(precision),
      appendHost_(appendHostToFileNames(config)),
      file_("event log file", 0),
      buffer_(kBufferSize) {}

EventLogFile::~EventLogFile() = default;

bool EventLogFile::recordsRun(int runNumber) const {
  return config_.getBool(runSectionName(runNumber), "General", "record-eventlog", false);
}

std::string EventLogFile::fileNameFor(int runNumber) const {
  return resultFileName(config_, runNumber, "eventlog-file", "zorvin.elog", appendHost_);
}

void EventLogFile::startRun(int runNumber, const std::string& networkName) {
  // Flushes and closes the previous run's log before the new run's settings are read, so a run
  // that does not record leaves the file closed.
  endRun();
  if (!recordsRun(runNumber)) return;
  const std::string key = "eventlog-recording-intervals";
  const std::string intervals = config_.getString(runSectionName(runNumber), "General", key, "");
  // Refused before the old log is touched.
  windows_ = intervals.empty() ? std::vector<VectorWindow>() : VectorWindow::parseList(key, intervals, kIntervalWhat);
  file_.setName(fileNameFor(runNumber));
  removeOldFile("old event log file", file_.name());
  file_.open();
  // Set-up records written before the first event are kept whatever the intervals say.
  inWindow_ = true;
  // Message ids in the log count from here: a message with id 1003, when this returned 1000, is
  // written as 3.
  firstMessageId_ = kit::Message::nextId();
  sendTimes_.clear();
  writeHead(runNumber, networkName);
}

void EventLogFile::endRun() {
  sendTimes_.clear();
  if (!file_.isOpen()) return;
  try {
    writeBuffer();
  } catch (...) {
    file_.close();  // raises nothing more after the reported failure
    throw;
  }
  file_.close();
}

void EventLogFile::writeHead(int runNumber, const std::string& networkName) {
  begin("elog");
  putInt(1);
  endLine();
  begin("run");
  putInt(runNumber);
  putString(networkName);
  endLine();
  // What the run's lookups see: the common sections and its own.
  for (const Config::Entry& e : config_.entries()) {
    const Config::Section& s = config_.sections()[e.section];
    // For run 2, entries of a run section numbered 3 are skipped, while entries of every non-run
    // section are written.
    if (s.isRun && s.runNumber != runNumber) continue;
    begin("config");
    putString(s.name);
    putString(e.key);
    putString(e.rawValue);
    endLine();
  }
}

long long EventLogFile::messageId(const kit::Message& msg) const {
  return static_cast<long long>(msg.id() - firstMessageId_);
}

void EventLogFile::moduleCreated(const kit::Module& module) {
  begin("module");
  putInt(module.id());
  putInt(module.parentModule() != nullptr ? module.parentModule()->id() : -1);
  putString(module.fullPath());
  putString(module.className());
  endLine();
}

void EventLogFile::displayStringSet(const kit::Module& module, const std::string& displayString) {
  if (!inWindow_) return;
  begin("display");
  putInt(module.id());
  putString(displayString);
  endLine();
}

void EventLogFile::bubble(const kit::Module& module, const char* text) {
  if (!inWindow_) return;
  begin("bubble");
  putInt(module.id());
  putString(text);
  endLine();
}

void EventLogFile::eventBegins(long eventNumber, kit::SimTime t, const kit::Module& module,
                               const kit::Message& msg) {
  // The send time is taken out whether or not the event is written.  A
  // message sent before recording began (none in a run, which starts
  // recording before its set-up) shows its arrival time.
  kit::SimTime sendTime = t;
  sendTimes_.take(msg.id(), sendTime);
  // With no intervals everything is recorded; otherwise the event time must lie in at least one
  // window. The result also governs the send, display and bubble lines that follow until the next
  // event.
  inWindow_ = windows_.empty();
  for (const VectorWindow& w : windows_) inWindow_ = inWindow_ || w.contains(t);
  if (!inWindow_) return;
  begin("event");
  putInt(eventNumber);
  putTime(t);
  putInt(module.id());
  putInt(messageId(msg));
  putInt(msg.kind());
  putInt(msg.senderModuleId());
  putTime(sendTime);
  putString(msg.name());
  endLine();
}

void EventLogFile::messageSent(const kit::Message& msg, kit::SimTime sendTime) {
  sendTimes_.set(msg.id(), sendTime);
  if (!inWindow_) return;
  begin("send");
  putInt(messageId(msg));
  putInt(msg.kind());
  putInt(msg.senderModuleId());
  putInt(msg.arrivalModule() != nullptr ? msg.arrivalModule()->id() : -1);
  putTime(msg.arrivalTime());
  putString(msg.name());
  endLine();
}

void EventLogFile::runEnded(long events, kit::SimTime t) {
  begin("end");
  putInt(events);
  putTime(t);
  endLine();
}

void EventLogFile::begin(const char* word) {
  const std::size_t size = std::strlen(word);
  // Record words are copied raw, without the leading space or quoting that the field writers add.
  std::memcpy(room(size), word, size);
  buffered_ += size;
}

void EventLogFile::putInt(long long value) {
  constexpr std::size_t kMaxDigits = 20;  // with the sign
  // Twenty characters hold the longest long long, -9223372036854775808, so to_chars cannot run out
  // of room.
  char* p = room(1 + kMaxDigits);
  *p++ = ' ';
  // buffered_ is set from where to_chars stopped rather than advanced by a fixed count.
  buffered_ = static_cast<std::size_t>(std::to_chars(p, p + kMaxDigits, value).ptr - buffer_.data());
}

void EventLogFile::putTime(double value) {
  const std::size_t size = 1 + resultNumberMaxLength(precision_);
  char* p = room(size);
  *p = ' ';
  buffered_ = static_cast<std::size_t>(formatResultNumber(p + 1, p + size, value, precision_) - buffer_.data());
}

void EventLogFile::putString(std::string_view text) {
  // At worst every character is escaped.
  char* p = room(2 * text.size() + 3);
  *p++ = ' ';
  *p++ = '"';
  for (const char c : text) {
    switch (c) {
      case '\\': *p++ = '\\'; *p++ = '\\'; break;
      case '"': *p++ = '\\'; *p++ = '"'; break;
      case '\n': *p++ = '\\'; *p++ = 'n'; break;
      case '\t': *p++ = '\\'; *p++ = 't'; break;
      default: *p++ = c;
    }
  }
  *p++ = '"';
  buffered_ = static_cast<std::size_t>(p - buffer_.data());
}

void EventLogFile::endLine() {
  *room(1) = '\n';
  ++buffered_;
}

char* EventLogFile::room(std::size_t size) {
  // A field that does not fit flushes what is buffered; a field larger than the whole buffer then
  // grows it, so the returned pointer has size bytes free.
  if (buffered_ + size > buffer_.size()) {
    writeBuffer();
    if (size > buffer_.size()) buffer_.resize(size);
  }
  return buffer_.data() + buffered_;
}

void EventLogFile::writeBuffer() {
  const std::size_t size = buffered_;
  // Emptied first: what failed to be written is not offered again.
  buffered_ = 0;
  if (size > 0) file_.write(buffer_.data(), size);
}

}  // namespace run
