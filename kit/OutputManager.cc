#include "kit/OutputManager.h"

#include "kit/Module.h"

namespace kit {

void* InMemoryOutputManager::registerVector(const std::string& modulePath, const std::string& name, int tuple) {
  int id = static_cast<int>(vectors.size());
  vectors.push_back({id, modulePath, name, tuple});
  // The handle is the id + 1, so it is never a null pointer.
  return reinterpret_cast<void*>(static_cast<intptr_t>(id + 1));
}

void InMemoryOutputManager::deregisterVector(void*) {}

bool InMemoryOutputManager::record(void* handle, SimTime t, double value) {
  int id = static_cast<int>(reinterpret_cast<intptr_t>(handle)) - 1;
  records.push_back({id, t, value});
  return true;
}

bool InMemoryOutputManager::record(void* handle, SimTime t, double value1, double) {
  return record(handle, t, value1);
}

void InMemoryOutputManager::recordScalar(const Module* module, const char* name, double value) {
  scalars.push_back({module ? module->fullPath() : std::string(), name ? name : "(null)", value});
}

}  // namespace kit
