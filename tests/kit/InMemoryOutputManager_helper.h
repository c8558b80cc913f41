// InMemoryOutputManager: a vector and scalar manager that keeps everything
// it is given in memory, in arrival order, for tests (and the set-up
// benchmark) that run modules without result files.  Every vector record
// names its vector by the id registerVector() gave it (0, 1, ...); a
// scalar without a name is kept as "(null)", as the files write it.
#ifndef ZORVIN_TESTS_KIT_INMEMORYOUTPUTMANAGER_HELPER_H_
#define ZORVIN_TESTS_KIT_INMEMORYOUTPUTMANAGER_HELPER_H_

#include <deque>
#include <string>
#include <vector>

#include "kit/Module.h"
#include "kit/OutputManager.h"
#include "kit/SimTime.h"

namespace testsupport {

class InMemoryOutputManager : public kit::OutputVectorManager, public kit::OutputScalarManager {
 public:
  struct Vector {
    int id;
    std::string modulePath;
    std::string name;
    int tuple;
  };
  struct VectorRecord {
    int id;
    kit::SimTime time;
    double value;
  };
  struct Scalar {
    std::string modulePath;
    std::string name;
    double value;
  };

  kit::RegisteredVector* registerVector(const std::string& modulePath, const std::string& name, int tuple) override {
    int id = static_cast<int>(vectors.size());
    vectors.push_back({id, modulePath, name, tuple});
    return &handles_.emplace_back(id);
  }
  void deregisterVector(kit::RegisteredVector*) override {}
  bool record(kit::RegisteredVector* vector, kit::SimTime t, double value) override {
    records.push_back({static_cast<Handle*>(vector)->id, t, value});
    return true;
  }
  bool record(kit::RegisteredVector* vector, kit::SimTime t, double value1, double) override {
    return record(vector, t, value1);
  }
  void recordScalar(const kit::Module* module, const char* name, double value) override {
    scalars.push_back({module ? module->fullPath() : std::string(), name ? name : "(null)", value});
  }

  std::vector<Vector> vectors;
  std::vector<VectorRecord> records;
  std::vector<Scalar> scalars;

 private:
  struct Handle : kit::RegisteredVector {
    explicit Handle(int i) : id(i) {}
    int id;
  };
  // A deque keeps every handle at its address.
  std::deque<Handle> handles_;
};

}  // namespace testsupport

#endif  // ZORVIN_TESTS_KIT_INMEMORYOUTPUTMANAGER_HELPER_H_
