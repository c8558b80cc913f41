/*
 * Keeps every registered vector, recorded value and scalar in public in-memory lists. Each vector
 * gets an id equal to its position in vectors, and the handle handed back carries that id, which
 * record() casts back to read.
 */
#include "kit/OutputManager.h"

#include "kit/Module.h"

namespace kit {

RegisteredVector* InMemoryOutputManager::registerVector(const std::string& modulePath, const std::string& name,
                                                        int tuple) {
  int id = static_cast<int>(vectors.size());
  vectors.push_back({id, modulePath, name, tuple});
  // Ids follow registration order: the third vector registered gets id 2.
  return &handles_.emplace_back(id);
}

// Entries and their records are kept, so ids stay equal to positions.
void InMemoryOutputManager::deregisterVector(RegisteredVector*) {}

bool InMemoryOutputManager::record(RegisteredVector* vector, SimTime t, double value) {
  records.push_back({static_cast<Handle*>(vector)->id, t, value});
  return true;
}

// Only the first value of a pair is stored.
bool InMemoryOutputManager::record(RegisteredVector* vector, SimTime t, double value1, double) {
  return record(vector, t, value1);
}

void InMemoryOutputManager::recordScalar(const Module* module, const char* name, double value) {
  scalars.push_back({module ? module->fullPath() : std::string(), name ? name : "(null)", value});
}

}  // namespace kit
