#include "kit/ModuleType.h"

#include <cstring>
#include <deque>
#include <memory>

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

ModuleInterface::ModuleInterface(std::string name, const InterfaceItem* items) : name_(std::move(name)) {
  for (const InterfaceItem* it = items; it && it->kind != 'E'; ++it) {
    std::string n = it->name;
    if (it->kind == 'P') {
      params_.push_back(&Param::Declaration::shared(n, it->types ? it->types : ""));
    } else if (it->kind == 'G') {
      bool vec = n.size() > 2 && n.compare(n.size() - 2, 2, "[]") == 0;
      if (vec) n.resize(n.size() - 2);
      gates_.push_back({&sharedText(n), (it->types && it->types[0] == 'O') ? 'O' : 'I', vec});
    }
  }
}

void ModuleInterface::add(std::string name, const InterfaceItem* items) {
  if (find(name) != nullptr) return;
  interfaces().emplace_back(std::move(name), items);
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

Module* ModuleType::create(const char* name, Module* parent) const {
  return createImpl(name, parent, 1, 0, false);
}

Module* ModuleType::create(const char* name, Module* parent, int size, int index) const {
  return createImpl(name, parent, size, index, true);
}

Module* ModuleType::createImpl(const char* name, Module* parent, int size, int index, bool isVector) const {
  Simulation::checkStopRequest();
  Module* m = factory_();
  m->name_ = &sharedText(name);
  m->type_ = this;
  m->isVector_ = isVector;
  m->vectorSize_ = isVector ? size : 1;
  m->index_ = isVector ? index : 0;
  m->parent_ = parent;
  simulation.registerModule(m);
  if (parent != nullptr) parent->submodules_.push_back(m);
  m->declareInterface(ModuleInterface::find(name_));
  Module* saved = simulation.contextModule();
  simulation.setContextModule(m);
  try {
    simulation.environment()->moduleCreated(m);
  } catch (...) {
    simulation.setContextModule(saved);
    throw;
  }
  simulation.setContextModule(saved);
  if (EventRecorder* r = EventRecorder::active()) r->moduleCreated(*m);
  return m;
}

void NetworkType::add(NetworkType* type) {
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
