// Interfaces through which modules' results leave the kit.  The run layer
// implements them with the result-file writers.
#ifndef ZORVIN_KIT_OUTPUTMANAGER_H_
#define ZORVIN_KIT_OUTPUTMANAGER_H_

#include <string>

#include "kit/SimTime.h"

namespace kit {

class Module;

// A vector as the manager that registered it keeps it.  Each manager
// derives its own record from this class; the handles it receives back
// are exactly the ones it handed out, so it may cast them to its record.
class RegisteredVector {
 protected:
  RegisteredVector() = default;
  ~RegisteredVector() = default;
};

class OutputVectorManager {
 public:
  virtual ~OutputVectorManager() = default;
  // Called when a module names an output vector; modulePath is the full path
  // of the context module.  Returns the vector's handle, never null, valid
  // until deregisterVector() (may raise a RuntimeError, e.g. for a malformed
  // configured window).
  virtual RegisteredVector* registerVector(const std::string& modulePath, const std::string& name, int tuple) = 0;
  virtual void deregisterVector(RegisteredVector* vector) = 0;
  // Returns whether the value was written (false when disabled or outside
  // the vector's window).
  virtual bool record(RegisteredVector* vector, SimTime t, double value) = 0;
  virtual bool record(RegisteredVector* vector, SimTime t, double value1, double value2) = 0;
};

class OutputScalarManager {
 public:
  virtual ~OutputScalarManager() = default;
  // name may be nullptr ("(null)" in files).
  virtual void recordScalar(const Module* module, const char* name, double value) = 0;
};

}  // namespace kit

#endif  // ZORVIN_KIT_OUTPUTMANAGER_H_
