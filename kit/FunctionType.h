// The registry of functions that parameter values and compiled expressions
// may call, looked up by name and argument count (0 to 4 double arguments).
// It holds the distributions (uniform 2, exponential 1, normal 2,
// truncnormal 2, intuniform 2, triang 3; each also with one more argument,
// the local stream index, last), which draw from the current context
// module's streams, and common mathematical functions (sin, cos, tan, asin,
// acos, atan, atan2, sinh, cosh, tanh, exp, log, log10, sqrt, pow, fabs,
// floor, ceil, fmod, hypot, min, max).
#ifndef ZORVIN_KIT_FUNCTIONTYPE_H_
#define ZORVIN_KIT_FUNCTIONTYPE_H_

#include <deque>
#include <string>

namespace kit {

class FunctionType {
 public:
  using Fn = double (*)(const double* args);

  FunctionType(std::string name, int argc, Fn fn) : name_(std::move(name)), argc_(argc), fn_(fn) {}

  const std::string& name() const { return name_; }
  int argCount() const { return argc_; }
  Fn function() const { return fn_; }
  double call(const double* args) const { return fn_(args); }

  // nullptr when no function of that name takes that many arguments.
  static const FunctionType* find(const std::string& name, int argc);
  // As find(), but raises "Function %s with %d args not found".
  static const FunctionType* get(const std::string& name, int argc);
  // Adds a function (the built-in ones are always present).
  static void add(const std::string& name, int argc, Fn fn);
  // Stable addresses: entries are never moved.
  static const std::deque<FunctionType>& all();

 private:
  std::string name_;
  int argc_;
  Fn fn_;
};

}  // namespace kit

#endif  // ZORVIN_KIT_FUNCTIONTYPE_H_
