/*
 * Builds and tears down the module tree and each module's interface: gates, parameters and
 * gate-vector headers are constructed in place in one ModuleMemory block, vector elements are
 * allocated one by one, and children sit in an array whose capacity follows from its count.
 * declareInterface() must run before any gate or parameter lookup, and destroyInterface() undoes
 * it in reverse. A simple module's sends resolve a Route to the receiving module and end gate,
 * check the message and the delay, and hand it to the simulation's schedule() with the sender's
 * id; self-messages take the same path without a gate.
 */
#include "kit/Module.h"

#include <cstring>
#include <deque>
#include <new>
#include <string_view>

#include "kit/Environment.h"
#include "kit/Error.h"
#include "kit/EventRecorder.h"
#include "kit/Message.h"
#include "kit/ModuleMemory.h"
#include "kit/ModuleType.h"
#include "kit/OutputManager.h"
#include "kit/SharedText.h"
#include "kit/Simulation.h"

namespace kit {

Module::Module() {
  // A single shared empty string, so name_ is never null before the module is named.
  static const std::string& unnamed = sharedText("");
  name_ = &unnamed;
}

Module::~Module() {
  // The module's own destructor has run; its parents still stand, and do
  // while its submodules go.
  simulation.moduleDestroyed(*this);
  // Each child's destructor recurses into its own subtree before this module's interface goes.
  for (uint32_t i = 0; i < numChildren_; ++i) delete children_[i];
  numChildren_ = 0;
  ModuleMemory::release(children_);
  destroyInterface();
  // Only a module that was given an id is deregistered.
  if (id_ >= 0) simulation.deregisterModule(this);
  parent_ = nullptr;
}

void* Module::operator new(size_t size) { return ModuleMemory::allocate(size); }

void Module::operator delete(void* p) { ModuleMemory::release(p); }

void Module::addChild(Module* m) {
  const uint32_t n = numChildren_;
  // The capacity is implied by the count: a full array is at a power of two.
  if (n == 0 || (n >= kMinChildren && (n & (n - 1)) == 0)) {
    // When n is a power of two no smaller than kMinChildren, say 16, the array holds exactly 16
    // children and is regrown to 32; counts between powers of two append in place, so no capacity
    // field is kept.
    const size_t capacity = n == 0 ? kMinChildren : 2 * size_t{n};
    auto** grown = static_cast<Module**>(ModuleMemory::allocate(capacity * sizeof(Module*)));
    std::copy(children_, children_ + n, grown);
    ModuleMemory::release(children_);
    children_ = grown;
  }
  children_[n] = m;
  numChildren_ = n + 1;
}

const std::string& Module::className() const {
  static const std::string none;
  // A module without a type reports an empty class name.
  return type_ != nullptr ? type_->name() : none;
}

std::string Module::fullName() const {
  if (!isVector_) return *name_;
  return *name_ + "[" + std::to_string(index_) + "]";
}

std::string Module::fullPath() const {
  if (parent_ == nullptr) return fullName();
  return parent_->fullPath() + "." + fullName();
}

Module* Module::submodule(const char* name, int index) const {
  const std::string_view wanted(name);
  for (Module* sub : submodules()) {
    if (*sub->name_ != wanted) continue;
    // A negative index finds a scalar submodule; otherwise only a vector element with that index
    // matches.
    if (index < 0 ? !sub->isVector_ : (sub->isVector_ && sub->index_ == index)) return sub;
  }
  return nullptr;
}

// The block holds the gates first, then the parameters, then one header per gate vector;
// std::launder is needed because the objects were placement-constructed into raw bytes.
Gate* Module::gates() const { return numGates_ > 0 ? std::launder(reinterpret_cast<Gate*>(interface_)) : nullptr; }

Param* Module::params() const {
  if (numParams_ == 0) return nullptr;
  return std::launder(reinterpret_cast<Param*>(interface_ + size_t{numGates_} * sizeof(Gate)));
}

Module::GateVector* Module::gateVectors() const {
  // The offset is the sizes of every gate and every parameter before the headers.
  return std::launder(reinterpret_cast<GateVector*>(interface_ + size_t{numGates_} * sizeof(Gate) +
                                                    size_t{numParams_} * sizeof(Param)));
}

Param& Module::par(const char* name) {
  const std::string_view wanted(name);
  Param* ps = params();
  for (int i = 0; i < numParams_; i++) {
    if (ps[i].name() == wanted) return ps[i];
  }
  // hasPar() is the check that does not throw.
  throw RuntimeError::format("Unknown parameter `%s' of module %s", name, fullPath().c_str());
}

bool Module::hasPar(const char* name) const {
  const std::string_view wanted(name);
  const Param* ps = params();
  for (int i = 0; i < numParams_; i++) {
    if (ps[i].name() == wanted) return true;
  }
  return false;
}

void Module::declareInterface(const ModuleInterface* iface) {
  if (iface == nullptr) return;
  const auto& gates = iface->gates();
  const auto& params = iface->params();
  size_t vectors = 0;
  // One GateVector header is made for each vector declaration.
  for (const auto& g : gates) vectors += g.isVector;
  static_assert(sizeof(Gate) % alignof(Param) == 0 && sizeof(Param) % alignof(GateVector) == 0,
                "gates, parameters and gate vectors follow each other in one block");
  const size_t bytes = gates.size() * sizeof(Gate) + params.size() * sizeof(Param) + vectors * sizeof(GateVector);
  // A module with an empty interface keeps interface_ null, and the zero counts make gates() and
  // params() return nullptr.
  if (bytes == 0) return;
  // A raw block, constructed in place: gates and parameters never move.
  interface_ = static_cast<char*>(ModuleMemory::allocate(bytes));
  int vector = 0;
  for (const auto& g : gates) {
    // A vector declaration gets a placeholder gate whose index is -1 minus the vectors before it:
    // the first vector gets -1, the second -2, while scalar gates get 0; numGates_ is the
    // declaration number name() looks up.
    new (interface_ + numGates_ * sizeof(Gate))
        Gate(this, numGates_, g.direction, g.isVector ? -1 - vector++ : 0, g.isVector);
    numGates_++;
  }
  // The parameters start right after every declared gate, gates.size() of them.
  char* paramBlock = interface_ + gates.size() * sizeof(Gate);
  for (const ParamDecl& p : params) {
    new (paramBlock + numParams_ * sizeof(Param)) Param(this, p);
    numParams_++;
  }
  GateVector* vs = gateVectors();
  // Headers start empty: no element array, size and capacity 0.
  for (size_t i = 0; i < vectors; ++i) new (&vs[i]) GateVector{nullptr, 0, 0};
}

void Module::destroyInterface() {
  if (interface_ == nullptr) return;
  // In reverse order of construction.
  Gate* gs = gates();
  for (int i = numGates_; i-- > 0;) {
    // Each vector's element gates and their array go first, before the parameters and the declared
    // gates they were made from.
    if (declaresVector(gs[i])) resizeElements(elementsOf(&gs[i]), &gs[i], 0);
  }
  Param* ps = params();
  while (numParams_ > 0) ps[--numParams_].~Param();
  while (numGates_ > 0) gs[--numGates_].~Gate();
  ModuleMemory::release(interface_);
  interface_ = nullptr;
}

void Module::readInputParams() {
  ContextGuard guard(this);
  Param* ps = params();
  for (int i = 0; i < numParams_; i++) {
    // Only parameters marked as input are read, in declaration order, under this module's
    // ContextGuard.
    if (ps[i].isInput()) ps[i].read();
  }
}

Gate* Module::findGate(const char* name) const {
  // Returns early, so a module without gates never consults its type's interface.
  if (numGates_ == 0) return nullptr;
  // By the declarations: a gate's name is its declaration's.
  const std::string_view wanted(name);
  const auto& decls = type_->interface()->gates();
  for (int i = 0; i < numGates_; i++) {
    // For a vector this is the placeholder gate, not an element; callers tell the two apart with
    // declaresVector().
    if (*decls[static_cast<size_t>(i)].name == wanted) return &gates()[i];
  }
  return nullptr;
}

// Elements are allocated one by one, so a Gate pointer stays valid while its vector grows; e.g.
// size 3 resized to 5 regrows the array to capacity 5 and adds elements 3 and 4, and a later
// resize to 2 destroys 4, 3 and 2 and keeps capacity 5.
void Module::resizeElements(GateVector& v, const Gate* declaration, uint32_t size) {
  while (v.size > size) {
    Gate* g = v.elements[--v.size];
    g->~Gate();
    ModuleMemory::release(g);
  }
  if (size > v.capacity) {
    // The array grows to exactly the size asked, not geometrically.
    auto** grown = static_cast<Gate**>(ModuleMemory::allocate(size_t{size} * sizeof(Gate*)));
    std::copy(v.elements, v.elements + v.size, grown);
    ModuleMemory::release(v.elements);
    v.elements = grown;
    v.capacity = size;
  }
  while (v.size < size) {
    void* place = ModuleMemory::allocate(sizeof(Gate));
    // Each element takes the placeholder's declaration number and direction, and its position as
    // its index.
    v.elements[v.size] =
        new (place) Gate(this, declaration->declaration_, declaration->type(), static_cast<int>(v.size), true);
    ++v.size;
  }
  // A size of 0 also frees the element array, leaving the header as declareInterface() made it.
  if (size == 0) {
    ModuleMemory::release(v.elements);
    v.elements = nullptr;
    v.capacity = 0;
  }
}

Gate* Module::gate(const char* name) {
  Gate* g = findGate(name);
  // This overload is for scalar gates; a vector needs an index.
  if (g == nullptr || declaresVector(*g)) {
    throw RuntimeError::format("%s has no gate named %s", fullPath().c_str(), name);
  }
  return g;
}

Gate* Module::gate(const char* name, int index) {
  Gate* g = findGate(name);
  if (g == nullptr) throw RuntimeError::format("%s has no gate named %s", fullPath().c_str(), name);
  if (!declaresVector(*g)) {
    // A scalar gate is also reachable as index 0.
    if (index == 0) return g;
    throw RuntimeError::format("%s has no gate %s[%d]", fullPath().c_str(), name, index);
  }
  const GateVector& elements = elementsOf(g);
  // For a vector of size 3 the valid indices are 0 to 2; anything else throws.
  if (index < 0 || index >= static_cast<int>(elements.size)) {
    throw RuntimeError::format("%s has no gate %s[%d]", fullPath().c_str(), name, index);
  }
  return elements.elements[index];
}

bool Module::hasGate(const char* name) const { return findGate(name) != nullptr; }

int Module::gateSize(const char* name) const {
  Gate* g = findGate(name);
  if (g == nullptr) throw RuntimeError::format("%s has no gate named %s", fullPath().c_str(), name);
  // A scalar gate counts as a vector of one.
  if (!declaresVector(*g)) return 1;
  return static_cast<int>(elementsOf(g).size);
}

void Module::setGateSize(const char* name, int size) {
  Gate* g = findGate(name);
  if (g == nullptr || !declaresVector(*g)) {
    throw RuntimeError::format("%s has no gate named %s", fullPath().c_str(), name);
  }
  // A negative size clamps to 0, which removes every element.
  if (size < 0) size = 0;
  // Beyond the largest gate index the vector could not be held anyway.
  if (size > Gate::MAX_INDEX + 1)
    throw RuntimeError::format("Gate vector size %s[%d] of %s: at most %d gates", name, size, fullPath().c_str(),
                               Gate::MAX_INDEX + 1);
  // The limit admits 268,435,456 elements, indices 0 to MAX_INDEX; elements below the new size
  // keep their addresses.
  resizeElements(elementsOf(g), g, static_cast<uint32_t>(size));
}

void Module::DisplayText::release() {
  // A set low bit marks an owned heap copy; new[] memory is aligned, so a real pointer never has
  // that bit.
  if (bits_ & 1) delete[] reinterpret_cast<char*>(bits_ & ~uintptr_t{1});
  bits_ = 0;
}

void Module::DisplayText::set(const std::string& s) {
  release();
  // An empty text is stored as 0 and allocates nothing.
  if (s.empty()) return;
  char* text = new char[s.size() + 1];
  std::memcpy(text, s.c_str(), s.size() + 1);
  bits_ = reinterpret_cast<uintptr_t>(text) | 1;
}

void Module::DisplayText::share(const std::string& shared) {
  release();
  // Only the address is kept, so the shared string must outlive this module or its next set.
  bits_ = reinterpret_cast<uintptr_t>(&shared);
}

std::string Module::DisplayText::str() const {
  // Bits of 0 mean no text.
  if (bits_ & 1) return std::string(reinterpret_cast<const char*>(bits_ & ~uintptr_t{1}));
  return bits_ != 0 ? *reinterpret_cast<const std::string*>(bits_) : std::string();
}

// The flag is not used; the recorder, when present, is told of every change.
void Module::setDisplayString(const std::string& s, bool) {
  displayString_.set(s);
  if (EventRecorder* r = simulation.recorder()) r->displayStringSet(*this, s);
}

void Module::setSharedDisplayString(const std::string& shared) {
  displayString_.share(shared);
  if (EventRecorder* r = simulation.recorder()) r->displayStringSet(*this, shared);
}

void Module::setBackgroundDisplayString(const std::string& s, bool) { backgroundDisplayString_.set(s); }

Module::Extras& Module::extras() {
  // Created on first use; the rngMap reader never creates it.
  if (!extras_) extras_ = std::make_unique<Extras>();
  return *extras_;
}

void Module::addWatch(const char* name) {
  // Lists of watch names are shared: the modules of a kind register the
  // same names, so only a handful of distinct lists ever exist.
  static std::deque<std::vector<const std::string*>> lists;
  // The current list is copied and extended, then matched against the shared lists, whose pointers
  // compare one by one.
  std::vector<const std::string*> list = watches();
  list.push_back(&sharedText(name));
  for (const auto& l : lists) {
    if (l == list) {
      watches_ = &l;
      return;
    }
  }
  // std::deque keeps existing elements in place on emplace_back, so the watches_ pointers of other
  // modules stay valid.
  watches_ = &lists.emplace_back(std::move(list));
}

const std::vector<const std::string*>& Module::watches() const {
  static const std::vector<const std::string*> none;
  return watches_ != nullptr ? *watches_ : none;
}

void Module::setRngMap(std::vector<int> map) { extras().rngMap = std::move(map); }

const std::vector<int>& Module::rngMap() const {
  static const std::vector<int> none;
  return extras_ ? extras_->rngMap : none;
}

void Module::bubble(const char* text) {
  if (EventRecorder* r = simulation.recorder()) r->bubble(*this, text);
}

void Module::buildInside() {
  ContextGuard guard(this);
  // The context is set and the environment told of the build phase before doBuildInside() runs.
  simulation.environment()->contextChanged(this, Environment::Phase::BUILD);
  doBuildInside();
}

Rng* Module::rng(int k) {
  // Every random draw comes through here: without a stream map (the usual
  // case) the local stream is the global one, found without a look at the
  // map.
  int g = k;
  // With map {3, 5}, rng(1) draws from global stream 5 and rng(2), beyond the map, from global
  // stream 2.
  if (extras_ != nullptr && k >= 0 && k < static_cast<int>(extras_->rngMap.size())) g = extras_->rngMap[k];
  return simulation.globalRng(g);
}

void Module::recordScalar(const char* name, double value) {
  // Without a scalar manager the value is dropped.
  if (OutputScalarManager* m = simulation.scalarManager()) m->recordScalar(this, name, value);
}

// ---- SimpleModule -------------------------------------------------------

void SimpleModule::send(Message* msg, const char* gateName) { sendDelayed(msg, 0, gate(gateName)); }

void SimpleModule::send(Message* msg, const char* gateName, int index) { sendDelayed(msg, 0, gate(gateName, index)); }

void SimpleModule::send(Message* msg, Gate* g) { sendDelayed(msg, 0, g); }

void SimpleModule::sendDelayed(Message* msg, SimTime delay, const char* gateName) {
  sendDelayed(msg, delay, gate(gateName));
}

void SimpleModule::sendDelayed(Message* msg, SimTime delay, Gate* g) {
  // A temporary Route resolves the chain on every call; a kept Route resolves it once.
  Route route(g);
  sendDelayed(msg, delay, route);
}

void SimpleModule::sendDirect(Message* msg, SimTime delay, Gate* g) {
  Route route(g);
  sendDirect(msg, delay, route);
}

void SimpleModule::sendDelayed(Message* msg, SimTime delay, Route& route) {
  if (!route.resolved()) route.resolve();
  // Only sendDelayed() refuses an input gate; sendDirect() accepts one.
  if (!route.startIsOutput_) {
    throw RuntimeError::format("send(): cannot send via an input gate (`%s')", route.start_->fullName().c_str());
  }
  sendDirect(msg, delay, route);
}

void SimpleModule::sendDirect(Message* msg, SimTime delay, Route& route) {
  if (!route.resolved()) route.resolve();
  // A message already scheduled or in transit cannot be sent again.
  if (msg->isScheduled()) {
    throw RuntimeError::format("send(): message (%s)%s is currently scheduled or in transit", msg->className(),
                               msg->name());
  }
  if (route.receiver_ == nullptr) {
    throw RuntimeError::format("send(): gate `%s' does not lead to an input gate of a simple module",
                               route.start_->fullPath().c_str());
  }
  // A delay of 0 is allowed; the arrival time is now plus the delay.
  if (delay < 0) throw RuntimeError::format("send(): negative delay %g", delay);
  simulation.schedule(msg, simulation.simTime() + delay, route.receiver_, route.end_, id());
}

void SimpleModule::scheduleAt(SimTime t, Message* msg) {
  // A scheduled message must be cancelled before it is scheduled again.
  if (msg->isScheduled()) {
    throw RuntimeError::format(
        "scheduleAt(): message (%s)%s is currently scheduled, use cancelEvent() before rescheduling", msg->className(),
        msg->name());
  }
  // A time equal to now is accepted; only earlier times throw.
  if (t < simulation.simTime()) {
    throw RuntimeError::format("scheduleAt(): event (%s)%s cannot be scheduled into the past", msg->className(),
                               msg->name());
  }
  // The null gate makes it a self-message arriving back at this module.
  simulation.schedule(msg, t, this, nullptr, id());
}

Message* SimpleModule::cancelEvent(Message* msg) {
  // An unscheduled or null message comes back unchanged; a cancelled one is owned by this module
  // again.
  if (msg != nullptr && msg->isScheduled()) {
    simulation.unschedule(msg);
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

// The Termination exception ends the event, so nothing after this call runs.
void SimpleModule::endSimulation() { throw Termination("Simulation stopped with endSimulation()", this); }

}  // namespace kit
