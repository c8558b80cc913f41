// Interfaces through which modules' results leave the kit.  The run layer
// implements them with the result-file writers; InMemoryOutputManager keeps
// everything in memory for tests.
#ifndef ZORVIN_KIT_OUTPUTMANAGER_H_
#define ZORVIN_KIT_OUTPUTMANAGER_H_

#include <string>
#include <vector>

#include "kit/SimTime.h"

namespace kit {

class Module;

class OutputVectorManager {
 public:
  virtual ~OutputVectorManager() = default;
  // Called when a module names an output vector; modulePath is the full path
  // of the context module.  Returns a handle (may raise a RuntimeError, e.g.
  // for a malformed configured window).
  virtual void* registerVector(const std::string& modulePath, const std::string& name, int tuple) = 0;
  virtual void deregisterVector(void* handle) = 0;
  // Returns whether the value was written (false when disabled or outside
  // the vector's window).
  virtual bool record(void* handle, SimTime t, double value) = 0;
  virtual bool record(void* handle, SimTime t, double value1, double value2) = 0;
};

class OutputScalarManager {
 public:
  virtual ~OutputScalarManager() = default;
  // name may be nullptr ("(null)" in files).
  virtual void recordScalar(const Module* module, const char* name, double value) = 0;
};

class InMemoryOutputManager : public OutputVectorManager, public OutputScalarManager {
 public:
  struct Vector {
    int id;
    std::string modulePath;
    std::string name;
    int tuple;
  };
  struct VectorRecord {
    int id;
    SimTime time;
    double value;
  };
  struct Scalar {
    std::string modulePath;
    std::string name;
    double value;
  };

  void* registerVector(const std::string& modulePath, const std::string& name, int tuple) override;
  void deregisterVector(void* handle) override;
  bool record(void* handle, SimTime t, double value) override;
  bool record(void* handle, SimTime t, double value1, double value2) override;
  void recordScalar(const Module* module, const char* name, double value) override;

  std::vector<Vector> vectors;
  std::vector<VectorRecord> records;
  std::vector<Scalar> scalars;
};

}  // namespace kit

#endif  // ZORVIN_KIT_OUTPUTMANAGER_H_
