#include "run/results/EventLogFile.h"

#include "kit/Message.h"
#include "kit/Module.h"
#include "run/config/Config.h"
#include "run/results/ResultFileName.h"

namespace run {

namespace {

constexpr const char* kIntervalWhat = "event log recording interval";

}  // namespace

EventLogFile::EventLogFile(const Config& config, int precision)
    : config_(config), format_(precision), appendHost_(appendHostToFileNames(config)), file_("event log file", 0) {
  // Room for the longest record that can follow a buffer just short of
  // full, unless a string is very long.
  buffer_.reserve(2 * kBufferSize);
}

EventLogFile::~EventLogFile() = default;

bool EventLogFile::recordsRun(int runNumber) const {
  return config_.getBool(runSectionName(runNumber), Key::RecordEventlog, false);
}

std::string EventLogFile::fileNameFor(int runNumber) const {
  return resultFileName(config_, runNumber, Key::EventlogFile, "zorvin.elog", appendHost_);
}

void EventLogFile::startRun(int runNumber, const std::string& networkName) {
  endRun();
  if (!recordsRun(runNumber)) return;
  const KeyName key(Key::EventlogRecordingIntervals);
  const std::string intervals = config_.getString(runSectionName(runNumber), key, "");
  // Refused before the old log is touched.
  windows_ =
      intervals.empty() ? std::vector<VectorWindow>() : VectorWindow::parseList(key.text(), intervals, kIntervalWhat);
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
  format_.version(buffer_);
  format_.run(buffer_, runNumber, networkName);
  // What the run's lookups see: the overrides, the common sections and its
  // own.
  for (const Config::Entry* e : config_.entriesOfRun(runNumber)) {
    format_.config(buffer_, config_.sectionOf(*e), e->key, e->rawValue);
    recorded();
  }
  for (const VectorWindow& w : windows_) format_.window(buffer_, w.start, w.end);
  recorded();
}

long long EventLogFile::messageId(const kit::Message& msg) const {
  return static_cast<long long>(msg.id() - firstMessageId_);
}

void EventLogFile::moduleCreated(const kit::Module& module) {
  format_.module(buffer_, module);
  recorded();
}

void EventLogFile::displayStringSet(const kit::Module& module, const std::string& displayString) {
  if (!inWindow_) return;
  format_.display(buffer_, module, displayString);
  recorded();
}

void EventLogFile::bubble(const kit::Module& module, const char* text) {
  if (!inWindow_) return;
  format_.bubble(buffer_, module, text);
  recorded();
}

void EventLogFile::fact(kit::SimTime t, const kit::Module& module, const char* record,
                        std::span<const kit::FactField> fields) {
  if (!inWindow_) return;
  format_.fact(buffer_, t, module, record, fields);
  recorded();
}

void EventLogFile::eventBegins(long eventNumber, kit::SimTime t, const kit::Module& module, const kit::Message& msg) {
  // The send time is taken out whether or not the event is written.  A
  // message sent before recording began (none in a run, which starts
  // recording before its set-up) shows its arrival time.
  kit::SimTime sendTime = t;
  sendTimes_.take(msg.id(), sendTime);
  inWindow_ = windows_.empty();
  for (const VectorWindow& w : windows_) inWindow_ = inWindow_ || w.contains(t);
  if (!inWindow_) return;
  format_.event(buffer_, eventNumber, t, module, messageId(msg), msg, sendTime);
  recorded();
}

void EventLogFile::messageSent(const kit::Message& msg, kit::SimTime sendTime) {
  sendTimes_.set(msg.id(), sendTime);
  if (!inWindow_) return;
  format_.send(buffer_, messageId(msg), msg);
  recorded();
}

void EventLogFile::runEnded(long events, kit::SimTime t) {
  format_.end(buffer_, events, t);
  recorded();
}

void EventLogFile::writeBuffer() {
  // Emptied however the write ends: what failed to be written is not
  // offered again.  The capacity stays.
  struct Emptied {
    std::string& buffer;
    ~Emptied() { buffer.clear(); }
  } emptied{buffer_};
  if (!buffer_.empty()) file_.write(buffer_.data(), buffer_.size());
}

}  // namespace run
