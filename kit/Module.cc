#include "kit/Module.h"

#include <cstring>

#include "kit/Environment.h"
#include "kit/Error.h"
#include "kit/Message.h"
#include "kit/OutputManager.h"
#include "kit/Simulation.h"

namespace kit {

namespace {

// Makes `m` the context module for the lifetime of the guard.
class ContextGuard {
 public:
  explicit ContextGuard(Module* m) : saved_(simulation.contextModule()) { simulation.setContextModule(m); }
  ~ContextGuard() { simulation.setContextModule(saved_); }

 private:
  Module* saved_;
};

}  // namespace

Module::Module() = default;

Module::~Module() {
  for (Module* sub : submodules_) {
    sub->parent_ = nullptr;
    delete sub;
  }
  submodules_.clear();
  if (id_ >= 0) simulation.deregisterModule(this);
}

std::string Module::fullName() const {
  if (!isVector_) return name_;
  return name_ + "[" + std::to_string(index_) + "]";
}

std::string Module::fullPath() const {
  if (parent_ == nullptr) return fullName();
  return parent_->fullPath() + "." + fullName();
}

Module* Module::submodule(const char* name, int index) const {
  for (Module* sub : submodules_) {
    if (sub->name_ != name) continue;
    if (index < 0 ? !sub->isVector_ : (sub->isVector_ && sub->index_ == index)) return sub;
  }
  return nullptr;
}

Param& Module::par(const char* name) {
  for (auto& p : params_) {
    if (p->name() == name) return *p;
  }
  throw RuntimeError::format("Unknown parameter `%s' of module %s", name, fullPath().c_str());
}

bool Module::hasPar(const char* name) const {
  for (const auto& p : params_) {
    if (p->name() == name) return true;
  }
  return false;
}

Param& Module::addPar(const char* name, const char* declaredTypes) {
  params_.push_back(std::make_unique<Param>(this, name, declaredTypes));
  return *params_.back();
}

void Module::readInputParams() {
  ContextGuard guard(this);
  for (auto& p : params_) {
    if (p->isInput()) p->read();
  }
}

Module::GateSlot* Module::findGateSlot(const char* name) {
  for (GateSlot& s : gates_) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

const Module::GateSlot* Module::findGateSlot(const char* name) const {
  for (const GateSlot& s : gates_) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

Gate* Module::gate(const char* name) {
  GateSlot* s = findGateSlot(name);
  if (s == nullptr || s->isVector) {
    throw RuntimeError::format("%s has no gate named %s", fullPath().c_str(), name);
  }
  return s->elements[0].get();
}

Gate* Module::gate(const char* name, int index) {
  GateSlot* s = findGateSlot(name);
  if (s == nullptr) throw RuntimeError::format("%s has no gate named %s", fullPath().c_str(), name);
  if (!s->isVector) {
    if (index == 0) return s->elements[0].get();
    throw RuntimeError::format("%s has no gate %s[%d]", fullPath().c_str(), name, index);
  }
  if (index < 0 || index >= static_cast<int>(s->elements.size())) {
    throw RuntimeError::format("%s has no gate %s[%d]", fullPath().c_str(), name, index);
  }
  return s->elements[index].get();
}

bool Module::hasGate(const char* name) const { return findGateSlot(name) != nullptr; }

int Module::gateSize(const char* name) const {
  const GateSlot* s = findGateSlot(name);
  if (s == nullptr) throw RuntimeError::format("%s has no gate named %s", fullPath().c_str(), name);
  return static_cast<int>(s->elements.size());
}

void Module::addGate(const char* name, Gate::Type type, bool isVector) {
  GateSlot s;
  s.name = name;
  s.type = type;
  s.isVector = isVector;
  if (!isVector) s.elements.push_back(std::make_unique<Gate>(this, name, type, 0, false));
  gates_.push_back(std::move(s));
}

void Module::setGateSize(const char* name, int size) {
  GateSlot* s = findGateSlot(name);
  if (s == nullptr || !s->isVector) {
    throw RuntimeError::format("%s has no gate named %s", fullPath().c_str(), name);
  }
  if (size < 0) size = 0;
  while (static_cast<int>(s->elements.size()) > size) s->elements.pop_back();
  while (static_cast<int>(s->elements.size()) < size) {
    int i = static_cast<int>(s->elements.size());
    s->elements.push_back(std::make_unique<Gate>(this, name, s->type, i, true));
  }
}

void Module::setDisplayString(const std::string& s, bool) { displayString_ = s; }

void Module::setBackgroundDisplayString(const std::string& s, bool) { backgroundDisplayString_ = s; }

void Module::bubble(const char*) {}

void Module::buildInside() {
  ContextGuard guard(this);
  simulation.environment()->contextChanged(this, Environment::Phase::BUILD);
  doBuildInside();
}

Rng* Module::rng(int k) {
  int g = (k >= 0 && k < static_cast<int>(rngMap_.size())) ? rngMap_[k] : k;
  return simulation.globalRng(g);
}

void Module::recordScalar(const char* name, double value) {
  if (OutputScalarManager* m = simulation.scalarManager()) m->recordScalar(this, name, value);
}

// ---- SimpleModule -------------------------------------------------------

void SimpleModule::send(Message* msg, const char* gateName) { sendDelayed(msg, 0, gate(gateName)); }

void SimpleModule::send(Message* msg, const char* gateName, int index) {
  sendDelayed(msg, 0, gate(gateName, index));
}

void SimpleModule::send(Message* msg, Gate* g) { sendDelayed(msg, 0, g); }

void SimpleModule::sendDelayed(Message* msg, SimTime delay, const char* gateName) {
  sendDelayed(msg, delay, gate(gateName));
}

void SimpleModule::sendDelayed(Message* msg, SimTime delay, Gate* g) {
  Route route(g);
  sendDelayed(msg, delay, route);
}

void SimpleModule::sendDirect(Message* msg, SimTime delay, Gate* g) {
  Route route(g);
  sendDirect(msg, delay, route);
}

void SimpleModule::sendDelayed(Message* msg, SimTime delay, Route& route) {
  if (!route.resolved()) route.resolve();
  if (!route.startIsOutput_) {
    throw RuntimeError::format("send(): cannot send via an input gate (`%s')", route.start_->fullName().c_str());
  }
  sendDirect(msg, delay, route);
}

void SimpleModule::sendDirect(Message* msg, SimTime delay, Route& route) {
  if (!route.resolved()) route.resolve();
  if (msg->isScheduled()) {
    throw RuntimeError::format("send(): message (%s)%s is currently scheduled or in transit", msg->className(),
                               msg->name());
  }
  if (route.receiver_ == nullptr) {
    throw RuntimeError::format("send(): gate `%s' does not lead to an input gate of a simple module",
                               route.start_->fullPath().c_str());
  }
  if (delay < 0) throw RuntimeError::format("send(): negative delay %g", delay);
  simulation.schedule(msg, simulation.simTime() + delay, route.receiver_, route.end_, id());
}

void SimpleModule::scheduleAt(SimTime t, Message* msg) {
  if (msg->isScheduled()) {
    throw RuntimeError::format(
        "scheduleAt(): message (%s)%s is currently scheduled, use cancelEvent() before rescheduling",
        msg->className(), msg->name());
  }
  if (t < simulation.simTime()) {
    throw RuntimeError::format("scheduleAt(): event (%s)%s cannot be scheduled into the past", msg->className(),
                               msg->name());
  }
  simulation.schedule(msg, t, this, nullptr, id());
}

Message* SimpleModule::cancelEvent(Message* msg) {
  if (msg != nullptr && msg->isScheduled()) {
    simulation.fes().remove(msg);
    msg->setOwner(this);
  }
  return msg;
}

void SimpleModule::cancelAndDelete(Message* msg) {
  if (msg == nullptr) return;
  cancelEvent(msg);
  delete msg;
}

SimTime SimpleModule::simTime() const { return simulation.simTime(); }

void SimpleModule::endSimulation() { throw Termination("Simulation stopped with endSimulation()", this); }

}  // namespace kit
