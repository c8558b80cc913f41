/*
 * Keeps the process-wide registries of module interfaces, module types and network types, each
 * filled in registration order and searched linearly by name. createImpl is the one path from a
 * type to a live module: it sets the module's identity fields, registers it with the simulation,
 * appends it to the parent, lays out its parameters and gates from the interface, and only then
 * tells the environment and the event recorder.
 */
#include "kit/ModuleType.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <stdexcept>

#include "kit/Environment.h"
#include "kit/Error.h"
#include "kit/EventRecorder.h"
#include "kit/Module.h"
#include "kit/SharedText.h"
#include "kit/Simulation.h"

namespace kit {

namespace {

// Registries keep registration order and stable addresses.
std::deque<ModuleInterface>& interfaces() {
  // A deque never moves its elements on emplace_back, so the pointers that types and modules keep
  // to entries stay valid; a function-local static is built on first use, even from static
  // initialisers in other files.
  static std::deque<ModuleInterface> r;
  return r;
}
std::deque<ModuleType>& moduleTypes() {
  static std::deque<ModuleType> r;
  return r;
}
std::deque<std::unique_ptr<NetworkType>>& networkTypes() {
  static std::deque<std::unique_ptr<NetworkType>> r;
  return r;
}

}  // namespace

ModuleInterface::ModuleInterface(std::string name, const InterfaceDecl& decl) : name_(std::move(name)) {
  // A module counts its gates and parameters in 16 bits.
  constexpr size_t kMost = UINT16_MAX;
  if (decl.params.size() > kMost || decl.gates.size() > kMost) {
    throw std::length_error("module interface " + name_ + " declares more than 65535 parameters or gates");
  }
  params_.reserve(decl.params.size());
  for (const ParamDecl& p : decl.params) params_.push_back({sharedText(p.name), p.types, p.input});
  gates_.reserve(decl.gates.size());
  for (const GateDecl& g : decl.gates) gates_.push_back({&sharedText(g.name), g.direction, g.isVector});
}

void ModuleInterface::add(std::string name, const InterfaceDecl& decl) {
  if (find(name) != nullptr) return;
  interfaces().emplace_back(std::move(name), decl);
}

const ModuleInterface* ModuleInterface::find(const std::string& name) {
  for (const ModuleInterface& i : interfaces()) {
    if (i.name() == name) return &i;
  }
  return nullptr;
}

void ModuleType::add(std::string name, Factory factory) {
  if (find(name) != nullptr) return;
  moduleTypes().emplace_back(std::move(name), factory);
}

const ModuleType* ModuleType::find(const std::string& name) {
  for (const ModuleType& t : moduleTypes()) {
    if (t.name() == name) return &t;
  }
  return nullptr;
}

const ModuleType* ModuleType::get(const std::string& name) {
  const ModuleType* t = find(name);
  if (t == nullptr) {
    throw RuntimeError::format("Module type definition %s not found (module type not registered in the C++ code?)",
                               name.c_str());
  }
  return t;
}

std::vector<const ModuleType*> ModuleType::all() {
  std::vector<const ModuleType*> v;
  for (const ModuleType& t : moduleTypes()) v.push_back(&t);
  return v;
}

const ModuleInterface* ModuleType::interface() const {
  // Only a found interface is cached; while none is registered the lookup runs again on every
  // call, so an interface added later is still found.
  if (interface_ == nullptr) interface_ = ModuleInterface::find(name_);
  return interface_;
}

Module* ModuleType::create(const char* name, Module* parent) const { return createImpl(name, parent, 1, 0, false); }

Module* ModuleType::create(const char* name, Module* parent, int size, int index) const {
  return createImpl(name, parent, size, index, true);
}

Module* ModuleType::createImpl(const char* name, Module* parent, int size, int index, bool isVector) const {
  Simulation::checkStopRequest();
  Module* m = factory_();
  m->name_ = &sharedText(name);
  m->type_ = this;
  m->isVector_ = isVector;
  // A non-vector module always gets size 1 and index 0, whatever arguments are passed.
  m->vectorSize_ = isVector ? size : 1;
  m->index_ = isVector ? index : 0;
  m->parent_ = parent;
  simulation.registerModule(m);
  // The module joins the parent's list before its interface exists, so submodule order is creation
  // order even if a later step raises.
  if (parent != nullptr) parent->addChild(m);
  m->declareInterface(interface());
  // The environment and the recorder see the module only after declareInterface, because mapping
  // streams and reading the output flag need the parameters in place.
  ContextGuard guard(m);
  simulation.environment()->moduleCreated(m);
  if (EventRecorder* r = simulation.recorder()) r->moduleCreated(*m);
  return m;
}

void NetworkType::add(NetworkType* type) {
  // Ownership is taken before the duplicate check, so a refused second registration is deleted
  // when owned goes out of scope.
  std::unique_ptr<NetworkType> owned(type);
  if (find(type->name()) != nullptr) return;
  networkTypes().push_back(std::move(owned));
}

NetworkType* NetworkType::find(const std::string& name) {
  for (auto& t : networkTypes()) {
    if (t->name() == name) return t.get();
  }
  return nullptr;
}

std::vector<NetworkType*> NetworkType::all() {
  std::vector<NetworkType*> v;
  for (auto& t : networkTypes()) v.push_back(t.get());
  return v;
}

}  // namespace kit
