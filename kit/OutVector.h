// OutVector: a named time series of a module.  Naming it registers it with
// the simulation's output-vector manager under the context module's full
// path; record() writes a value at the current simulated time.  A value
// with an earlier time than the previous one is refused ("Cannot record
// data with an earlier timestamp (t=%s) than the previously recorded
// value").
#ifndef ZORVIN_KIT_OUTVECTOR_H_
#define ZORVIN_KIT_OUTVECTOR_H_

#include <string>

#include "kit/SimTime.h"

namespace kit {

class RegisteredVector;

class OutVector {
 public:
  explicit OutVector(const char* name = nullptr, int tuple = 1);
  ~OutVector();
  OutVector(const OutVector&) = delete;
  OutVector& operator=(const OutVector&) = delete;

  void setName(const char* name);
  const std::string& name() const { return name_; }
  // Returns whether the manager wrote the value.
  bool record(double value);
  bool record(double value1, double value2);

 private:
  // The current time, refused when earlier than the last recorded one.
  SimTime checkedTime();

  std::string name_;
  int tuple_;
  RegisteredVector* handle_ = nullptr;
  SimTime lastTime_ = 0;
};

}  // namespace kit

#endif  // ZORVIN_KIT_OUTVECTOR_H_
