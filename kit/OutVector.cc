/*
 * Records a module's time series through the simulation's output-vector manager. setName()
 * registers the vector under the context module's path and keeps the returned handle. Each
 * record() first checks that simulated time has not gone backwards, then forwards the values with
 * that handle, and the destructor deregisters it.
 */
#include "kit/OutVector.h"

#include "kit/Error.h"
#include "kit/Module.h"
#include "kit/OutputManager.h"
#include "kit/Simulation.h"

namespace kit {

OutVector::OutVector(const char* name, int tuple) : tuple_(tuple) {
  if (name != nullptr) setName(name);
}

OutVector::~OutVector() {
  if (handle_ != nullptr) {
    // Deregistering needs a manager; without one the handle is simply dropped.
    if (OutputVectorManager* m = simulation.vectorManager()) m->deregisterVector(handle_);
  }
}

void OutVector::setName(const char* name) {
  name_ = name ? name : "";
  OutputVectorManager* m = simulation.vectorManager();
  if (m == nullptr) return;
  // Renaming drops the old registration before making the new one, so the object holds at most one
  // handle.
  if (handle_ != nullptr) m->deregisterVector(handle_);
  handle_ = nullptr;
  Module* ctx = simulation.contextModule();
  handle_ = m->registerVector(ctx ? ctx->fullPath() : std::string(), name_, tuple_);
}

SimTime OutVector::checkedTime() {
  SimTime t = simulation.simTime();
  if (t < lastTime_) {
    throw RuntimeError::format("Cannot record data with an earlier timestamp (t=%s) than the previously recorded value",
                               strprintf("%g", t).c_str());
  }
  // The time is stored even when there is no handle, so later records are still checked against
  // it.
  lastTime_ = t;
  return t;
}

bool OutVector::record(double value) {
  SimTime t = checkedTime();
  // Without a registered handle nothing is written and the call reports false.
  if (handle_ == nullptr) return false;
  return simulation.vectorManager()->record(handle_, t, value);
}

bool OutVector::record(double value1, double value2) {
  SimTime t = checkedTime();
  if (handle_ == nullptr) return false;
  return simulation.vectorManager()->record(handle_, t, value1, value2);
}

}  // namespace kit
