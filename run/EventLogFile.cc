#include "run/EventLogFile.h"

#include <charconv>

#include "kit/Message.h"
#include "kit/Module.h"
#include "run/Config.h"
#include "run/ResultFileName.h"
#include "run/ResultNumber.h"

namespace run {

namespace {

// Like the vector file: long bursts of short lines.
constexpr std::size_t kStreamBufferSize = 1 << 20;

constexpr const char* kIntervalWhat = "event log recording interval";

}  // namespace

EventLogFile::EventLogFile(const Config& config, int precision)
    : config_(config),
      precision_(precision),
      appendHost_(appendHostToFileNames(config)),
      file_("event log file", kStreamBufferSize) {}

EventLogFile::~EventLogFile() = default;

bool EventLogFile::recordsRun(int runNumber) const {
  return config_.getBool(runSectionName(runNumber), "General", "record-eventlog", false);
}

std::string EventLogFile::fileNameFor(int runNumber) const {
  return resultFileName(config_, runNumber, "eventlog-file", "zorvin.elog", appendHost_);
}

void EventLogFile::startRun(int runNumber, const std::string& networkName) {
  endRun();
  if (!recordsRun(runNumber)) return;
  const std::string key = "eventlog-recording-intervals";
  const std::string intervals = config_.getString(runSectionName(runNumber), "General", key, "");
  // Refused before the old log is touched.
  windows_ = intervals.empty() ? std::vector<VectorWindow>() : VectorWindow::parseList(key, intervals, kIntervalWhat);
  file_.setName(fileNameFor(runNumber));
  removeOldFile("old event log file", file_.name());
  file_.open();
  inWindow_ = true;
  firstMessageId_ = kit::Message::nextId();
  sendTimes_.clear();
  writeHead(runNumber, networkName);
}

void EventLogFile::endRun() {
  sendTimes_.clear();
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
  if (auto it = sendTimes_.find(msg.id()); it != sendTimes_.end()) {
    sendTime = it->second;
    sendTimes_.erase(it);
  }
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
  sendTimes_[msg.id()] = sendTime;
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

void EventLogFile::begin(const char* word) { line_.assign(word); }

void EventLogFile::putInt(long long value) {
  char digits[24];
  const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  line_ += ' ';
  line_.append(digits, static_cast<size_t>(end - digits));
}

void EventLogFile::putTime(double value) {
  char number[kMaxResultPrecision + 32];
  const char* end = formatResultNumber(number, number + sizeof number, value, precision_);
  line_ += ' ';
  line_.append(number, static_cast<size_t>(end - number));
}

void EventLogFile::putString(std::string_view text) {
  line_ += " \"";
  for (;;) {
    const size_t special = text.find_first_of("\\\"\n\t");
    line_.append(text.substr(0, special));
    if (special == std::string_view::npos) break;
    line_ += '\\';
    const char c = text[special];
    line_ += c == '\n' ? 'n' : c == '\t' ? 't' : c;
    text.remove_prefix(special + 1);
  }
  line_ += '"';
}

void EventLogFile::endLine() {
  line_ += '\n';
  file_.write(line_);
}

}  // namespace run
