#include "kit/Simulation.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "kit/Environment.h"
#include "kit/Error.h"
#include "kit/EventObserver.h"
#include "kit/EventRecorder.h"
#include "kit/Message.h"
#include "kit/Module.h"
#include "kit/ModuleOutput.h"
#include "kit/ModuleType.h"
#include "kit/Rng.h"

namespace kit {

Simulation simulation;
volatile std::sig_atomic_t Simulation::stopRequested = 0;

namespace {
Environment& defaultEnvironment() {
  static Environment env;
  return env;
}
}  // namespace

Simulation::Simulation() : env_(&defaultEnvironment()) {}

Simulation::~Simulation() = default;

void Simulation::setEnvironment(Environment* env) { env_ = env ? env : &defaultEnvironment(); }

Rng* Simulation::contextRng(int k) {
  // Without a stream map (the usual case) the local stream is the global one.
  if (context_ != nullptr && context_->extras_ != nullptr) return context_->rng(k);
  return globalRng(k);
}

void Simulation::rngIndexOutOfRange(int i) const {
  throw RuntimeError::format("RNG index %d is out of range (num-rngs=%d, check the configuration)", i,
                             static_cast<int>(rngs_.size()));
}

void Simulation::setRngs(std::vector<std::unique_ptr<Rng>> rngs) { rngs_ = std::move(rngs); }

Module* Simulation::module(int id) const {
  if (id < 0 || id >= static_cast<int>(modules_.size())) return nullptr;
  return modules_[id];
}

int Simulation::registerModule(Module* m) {
  m->id_ = static_cast<int>(modules_.size());
  modules_.push_back(m);
  if (m->parent_ == nullptr) systemModule_ = m;
  return m->id_;
}

void Simulation::deregisterModule(Module* m) {
  if (m->id_ >= 0 && m->id_ < static_cast<int>(modules_.size()) && modules_[m->id_] == m) {
    modules_[m->id_] = nullptr;
  }
  if (systemModule_ == m) systemModule_ = nullptr;
  if (context_ == m) context_ = nullptr;
}

Module* Simulation::moduleByPath(const char* path) const {
  if (systemModule_ == nullptr || path == nullptr) return nullptr;
  std::string p(path);
  Module* m = systemModule_;
  size_t pos = 0;
  bool first = true;
  while (pos <= p.size()) {
    size_t dot = p.find('.', pos);
    std::string comp = p.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos);
    pos = (dot == std::string::npos) ? p.size() + 1 : dot + 1;
    if (comp.empty()) return nullptr;
    if (first) {
      first = false;
      if (comp == systemModule_->fullName()) continue;
    }
    std::string name = comp;
    int index = -1;
    size_t lb = comp.find('[');
    if (lb != std::string::npos) {
      if (comp.back() != ']') return nullptr;
      name = comp.substr(0, lb);
      std::string digits = comp.substr(lb + 1, comp.size() - lb - 2);
      if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return nullptr;
      index = std::stoi(digits);
    }
    m = m->submodule(name.c_str(), index);
    if (m == nullptr) return nullptr;
  }
  return m;
}

void Simulation::raiseStopRequest() { throw StopRequest(); }

void Simulation::setupNetwork(NetworkType* type) {
  type->setupNetwork();
  context_ = nullptr;
}

void Simulation::startRun() {
  simTime_ = 0;
  eventNumber_ = 0;
  Message::resetCounters();
}

namespace {

bool initializeStage(Module* m, int stage, Environment* env) {
  bool any = false;
  if (stage < m->numInitStages()) {
    any = true;
    Simulation::checkStopRequest();
    simulation.setContextModule(m);
    env->contextChanged(m, Environment::Phase::INITIALIZE);
    m->initialize(stage);
  }
  // Index loop: initialize() may not add submodules, but stay safe if it does.
  for (size_t i = 0; i < m->submodules().size(); ++i) {
    if (initializeStage(m->submodules()[i], stage, env)) any = true;
  }
  return any;
}

void finishTree(Module* m, Environment* env) {
  for (size_t i = 0; i < m->submodules().size(); ++i) finishTree(m->submodules()[i], env);
  simulation.setContextModule(m);
  env->contextChanged(m, Environment::Phase::FINISH);
  m->finish();
}

}  // namespace

void Simulation::callInitialize() {
  if (systemModule_ == nullptr) return;
  for (int stage = 0;; ++stage) {
    bool any = initializeStage(systemModule_, stage, env_);
    if (!any) break;
  }
  context_ = nullptr;
}

void Simulation::callFinish() {
  if (systemModule_ == nullptr) return;
  finishTree(systemModule_, env_);
  context_ = nullptr;
}

void Simulation::deleteNetwork() {
  if (systemModule_ == nullptr) {
    // Messages in flight belong to the kit.
    fes_.clear();
    context_ = nullptr;
    return;
  }
  // The messages modules own now: those they do not delete are listed after
  // their owners are gone, under paths taken only for such owners.
  undisposed_.begin(Message::liveOwnedMessages());
  Module* top = systemModule_;
  context_ = nullptr;
  // The watched variables go with their modules.
  watches_.clear();
  delete top;
  systemModule_ = nullptr;
  modules_.clear();
  // Messages in flight belong to the kit.  The set is cleared only after the
  // modules are gone: a module may keep a scheduled timer as a member or
  // delete its own pending timer on destruction (the message then leaves
  // the set itself), which clearing first would turn into a double delete.
  fes_.clear();
  // What a module still owned and did not delete is undisposed.
  for (Message* m : Message::liveOwnedMessages()) {
    if (!undisposed_.undisposed(m)) continue;
    const std::string* ownerPath = undisposed_.ownerPath(m);
    if (env_->listUndisposed() && ownerPath != nullptr) {
      env_->undisposedObject(m->className(), *ownerPath + "." + m->name());
    }
    m->owner_ = nullptr;
    delete m;
  }
  undisposed_.end();
}

void Simulation::schedule(Message* msg, SimTime t, Module* module, Gate* gate, int senderId) {
  msg->arrivalModule_ = module;
  msg->arrivalGate_ = gate;
  msg->senderModuleId_ = senderId;
  msg->owner_ = nullptr;
  // A send for now is delivered within a few events: its receiver is
  // loaded meanwhile (in a large set only, see FutureEventSet::large()).
  if (fes_.large() && t == simTime_) prefetchForDispatch(module);
  fes_.insert(msg, t);
  if (sendsWatched_) reportSend(msg);
}

void Simulation::reportSend(const Message* msg) {
  if (traceSends_) env_->messageSent(msg);
  if (recorder_ != nullptr) recorder_->messageSent(*msg, simTime_);
}

void Simulation::setRecorder(EventRecorder* recorder) {
  recorder_ = recorder;
  sendsWatched_ = traceSends_ || recorder_ != nullptr;
  mout.setGraphical(recorder != nullptr);
}

Message* Simulation::takeNextEvent() {
  if (fes_.empty()) return nullptr;
  return fes_.pop(simTime_);
}

void Simulation::executeEvent(Message* msg) {
  Module* mod = msg->arrivalModule_;
  msg->owner_ = mod;
  context_ = mod;
  if (recorder_ != nullptr) recorder_->eventBegins(eventNumber_, simTime_, *mod, *msg);
  static_cast<SimpleModule*>(mod)->handleMessage(msg);
  ++eventNumber_;
  context_ = nullptr;
  if (!fes_.empty()) simTime_ = fes_.peekTime();
}

bool Simulation::step() {
  Message* msg = takeNextEvent();
  if (msg == nullptr) return false;
  executeEvent(msg);
  return true;
}

RunEnd Simulation::run(const RunLimits& limits, EventObserver* observer) {
  const RunEnd end = loop(limits, observer);
  // A run stepped in slices has not ended at a horizon.
  if (recorder_ != nullptr && end.reason != RunEnd::Reason::HORIZON) recorder_->runEnded(eventNumber_, simTime_);
  return end;
}

RunEnd Simulation::loop(const RunLimits& limits, EventObserver* observer) {
  using Reason = RunEnd::Reason;
  constexpr SimTime kNever = std::numeric_limits<SimTime>::infinity();
  if (!fes_.empty() && fes_.peekTime() > limits.horizon) return {Reason::HORIZON, RunEnd::HORIZON_TEXT};
  // The per-event checks are kept to a few register comparisons: absent
  // limits become bounds that never hold, and the time limit and the
  // horizon share one bound ("beyond the horizon" is "at or after the next
  // representable time"), told apart only once it is reached.
  const SimTime timeLimit = limits.simTimeLimit != 0 ? limits.simTimeLimit : kNever;
  const SimTime afterHorizon = std::nextafter(limits.horizon, kNever);
  const SimTime timeBound = std::min(timeLimit, afterHorizon);
  const long lastEvent = limits.eventLimit > 0 && limits.eventLimit <= LONG_MAX - eventNumber_
                             ? eventNumber_ + limits.eventLimit
                             : LONG_MAX;
  const bool hasRules = !limits.rules.empty();
  const bool notifyAfter = observer != nullptr && observer->wantsAfterEvent();
  for (;;) {
    Message* msg = takeNextEvent();
    if (msg == nullptr) return {Reason::NO_MORE_EVENTS, RunEnd::NO_MORE_EVENTS_TEXT};
    if (observer != nullptr) observer->beforeEvent(msg);
    executeEvent(msg);
    if (notifyAfter) observer->afterEvent();
    if (simTime_ >= timeBound) {
      if (simTime_ >= timeLimit) return {Reason::SIM_TIME_LIMIT, RunEnd::SIM_TIME_LIMIT_TEXT};
      return {Reason::HORIZON, RunEnd::HORIZON_TEXT};
    }
    if (eventNumber_ >= lastEvent) return {Reason::EVENT_LIMIT, RunEnd::EVENT_LIMIT_TEXT};
    if (hasRules) {
      for (const StopRule& rule : limits.rules) {
        if (rule.holds()) return {Reason::RULE, rule.text};
      }
    }
    if (stopRequested) return {Reason::STOP_REQUEST, StopRequest::TEXT};
  }
}

}  // namespace kit
