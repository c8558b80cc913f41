/*
 * Turns each kit notification into a record line appended to lines_, after passing it on to the
 * run's event log when there is one. startRun() resets the per-run state and writes the head. Send
 * times are kept in every mode, but event and send lines are written only while eventLines_ is
 * set. take() hands over the collected text and leaves lines_ empty.
 */
#include "run/BrowserRecorder.h"

#include <charconv>

#include "kit/Message.h"
#include "kit/Module.h"
#include "run/Config.h"
#include "run/ResultNumber.h"

namespace run {

void BrowserRecorder::startRun(int runNumber, const std::string& networkName, kit::EventRecorder* log) {
  log_ = log;
  // Message ids are written relative to this value, so numbering starts afresh each run; with 1000
  // here, message 1003 is written as 3.
  firstMessageId_ = kit::Message::nextId();
  sendTimes_.clear();
  lines_.clear();
  writeHead(runNumber, networkName);
}

void BrowserRecorder::endRun(long events, kit::SimTime t) {
  if (log_ != nullptr) log_->runEnded(events, t);
  begin("end");
  putInt(events);
  putTime(t);
  endLine();
}

std::string BrowserRecorder::take() {
  std::string taken;
  taken.swap(lines_);
  return taken;
}

void BrowserRecorder::writeHead(int runNumber, const std::string& networkName) {
  begin("elog");
  putInt(1);
  endLine();
  begin("run");
  putInt(runNumber);
  putString(networkName);
  endLine();
  for (const Config::Entry& e : config_.entries()) {
    const Config::Section& s = config_.sections()[e.section];
    // Another run's section is skipped: run 3 writes the general sections but leaves out "Run 5".
    if (s.isRun && s.runNumber != runNumber) continue;
    begin("config");
    putString(s.name);
    putString(e.key);
    putString(e.rawValue);
    endLine();
  }
}

long long BrowserRecorder::messageId(const kit::Message& msg) const {
  return static_cast<long long>(msg.id() - firstMessageId_);
}

void BrowserRecorder::moduleCreated(const kit::Module& module) {
  if (log_ != nullptr) log_->moduleCreated(module);
  begin("module");
  putInt(module.id());
  putInt(module.parentModule() != nullptr ? module.parentModule()->id() : -1);
  putString(module.fullPath());
  putString(module.className());
  endLine();
}

void BrowserRecorder::displayStringSet(const kit::Module& module, const std::string& displayString) {
  if (log_ != nullptr) log_->displayStringSet(module, displayString);
  begin("display");
  putInt(module.id());
  putString(displayString);
  endLine();
}

void BrowserRecorder::bubble(const kit::Module& module, const char* text) {
  if (log_ != nullptr) log_->bubble(module, text);
  begin("bubble");
  putInt(module.id());
  putString(text);
  endLine();
}

void BrowserRecorder::eventBegins(long eventNumber, kit::SimTime t, const kit::Module& module,
                                  const kit::Message& msg) {
  if (log_ != nullptr) log_->eventBegins(eventNumber, t, module, msg);
  // Stays the event time for a message whose send was not recorded; sendTimes_.take() may replace
  // it with the time messageSent() kept.
  kit::SimTime sendTime = t;
  sendTimes_.take(msg.id(), sendTime);
  if (!eventLines_) return;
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

void BrowserRecorder::messageSent(const kit::Message& msg, kit::SimTime sendTime) {
  if (log_ != nullptr) log_->messageSent(msg, sendTime);
  // Kept even while event lines are off, so a later event line carries the true send time.
  sendTimes_.set(msg.id(), sendTime);
  if (!eventLines_) return;
  begin("send");
  putInt(messageId(msg));
  putInt(msg.kind());
  putInt(msg.senderModuleId());
  putInt(msg.arrivalModule() != nullptr ? msg.arrivalModule()->id() : -1);
  putTime(msg.arrivalTime());
  putString(msg.name());
  endLine();
}

void BrowserRecorder::runEnded(long, kit::SimTime) {}

void BrowserRecorder::begin(const char* word) {
  lines_ += "data: ";
  lines_ += word;
}

void BrowserRecorder::putInt(long long value) {
  char text[24];
  lines_ += ' ';
  // 24 chars hold any long long, which is at most 20 with its sign; to_chars returns the end of
  // the digits.
  lines_.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

void BrowserRecorder::putTime(double value) {
  const std::size_t size = resultNumberMaxLength(precision_);
  const std::size_t at = lines_.size() + 1;
  // Grows lines_ by the formatter's maximum, writes the number in place after the space, then
  // shrinks lines_ to the end the formatter returns. With 10 chars before, the space goes at index
  // 10 and the digits start at 11.
  lines_.resize(at + size);
  lines_[at - 1] = ' ';
  char* first = lines_.data() + at;
  lines_.resize(static_cast<std::size_t>(formatResultNumber(first, first + size, value, precision_) - lines_.data()));
}

void BrowserRecorder::putString(std::string_view text) {
  lines_ += " \"";
  for (const char c : text) {
    // A raw newline would end the data line early. Backslash and quote are escaped so that the
    // string ends only at its closing quote.
    switch (c) {
      case '\\': lines_ += "\\\\"; break;
      case '"': lines_ += "\\\""; break;
      case '\n': lines_ += "\\n"; break;
      case '\t': lines_ += "\\t"; break;
      default: lines_ += c;
    }
  }
  lines_ += '"';
}

}  // namespace run
