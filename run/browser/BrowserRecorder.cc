/*
 * Implements BrowserRecorder. Each kit::EventRecorder callback first forwards to the run's event
 * log when there is one, then appends the same record as a "data: " line formatted by
 * EventLogFormat. startRun resets the per-run state and writes the head records. take() drains the
 * lines collected so far. messageSent stores send times that eventBegins takes back.
 */
#include "run/browser/BrowserRecorder.h"

#include "kit/Message.h"
#include "run/config/Config.h"

namespace run {

void BrowserRecorder::startRun(int runNumber, const std::string& networkName, kit::EventRecorder* log) {
  log_ = log;
  // Message ids count from this snapshot, so within a run the message whose kit id is the snapshot
  // plus 5 gets id 5.
  firstMessageId_ = kit::Message::nextId();
  // Clearing drops send times and any untaken lines left from a previous run, so none of them
  // reach this run's feed.
  sendTimes_.clear();
  lines_.clear();
  format_.version(line());
  format_.run(line(), runNumber, networkName);
  // entriesOfRun yields the overrides first and then the entries in store order, so the config
  // records follow that order.
  for (const Config::Entry* e : config_.entriesOfRun(runNumber))
    format_.config(line(), config_.sectionOf(*e), e->key, e->rawValue);
}

void BrowserRecorder::endRun(long events, kit::SimTime t) {
  if (log_ != nullptr) log_->runEnded(events, t);
  format_.end(line(), events, t);
}

std::string BrowserRecorder::take() {
  std::string taken;
  // The swap hands back the collected text and leaves lines_ empty for the next batch.
  taken.swap(lines_);
  return taken;
}

long long BrowserRecorder::messageId(const kit::Message& msg) const {
  return static_cast<long long>(msg.id() - firstMessageId_);
}

void BrowserRecorder::moduleCreated(const kit::Module& module) {
  if (log_ != nullptr) log_->moduleCreated(module);
  format_.module(line(), module);
}

void BrowserRecorder::displayStringSet(const kit::Module& module, const std::string& displayString) {
  if (log_ != nullptr) log_->displayStringSet(module, displayString);
  format_.display(line(), module, displayString);
}

void BrowserRecorder::bubble(const kit::Module& module, const char* text) {
  if (log_ != nullptr) log_->bubble(module, text);
  format_.bubble(line(), module, text);
}

void BrowserRecorder::fact(kit::SimTime t, const kit::Module& module, const char* record,
                           std::span<const kit::FactField> fields) {
  if (log_ != nullptr) log_->fact(t, module, record, fields);
  format_.fact(line(), t, module, record, fields);
}

void BrowserRecorder::eventBegins(long eventNumber, kit::SimTime t, const kit::Module& module,
                                  const kit::Message& msg) {
  if (log_ != nullptr) log_->eventBegins(eventNumber, t, module, msg);
  // sendTime starts as the event's own time and SendTimes::take may replace it with a time stored
  // by messageSent. The take runs even while event lines are off, so the store stays in step with
  // the messages delivered.
  kit::SimTime sendTime = t;
  sendTimes_.take(msg.id(), sendTime);
  if (eventLines_) format_.event(line(), eventNumber, t, module, messageId(msg), msg, sendTime);
}

void BrowserRecorder::messageSent(const kit::Message& msg, kit::SimTime sendTime) {
  if (log_ != nullptr) log_->messageSent(msg, sendTime);
  // Send times are stored even while event lines are off, so an event line written after stepping
  // resumes still has the message's send time.
  sendTimes_.set(msg.id(), sendTime);
  if (eventLines_) format_.send(line(), messageId(msg), msg);
}

void BrowserRecorder::runEnded(long, kit::SimTime) {}

}  // namespace run
