// ParamResolver: gives an input parameter its value for the current run.
//
// Lookup: the parameter's full path with the two-section lookup run section
// ("Run %d"), then `Parameters`; the raw value (quotes kept) is converted
// by the rules of ParamValue, and a value no rule accepts raises
// "Wrong value `%s' for parameter `%s'".  A missing or empty value falls
// back to "<path>.use-default" (boolean, same two sections, default false):
// when true the parameter keeps its current value.  Otherwise the console
// asks: the parameter's own prompt, else "Enter parameter `<path>':", with
// the current value offered as the default.  An empty answer keeps the
// default; an answer that does not convert shows "Syntax error, please try
// again." (message form) and asks again; an answer starting with the escape
// character raises "Simulation cancelled"; an exhausted standard input
// raises "End of input while asking for parameter `<path>'" (never loops).
//
// XML file names in a configured value are relative to the directory of the
// ini file that holds the entry; in a typed answer, to the current directory.
// Every outcome leaves the parameter assigned and no longer input, or
// raises a kit::RuntimeError that ends the run.
//
// A design value (a parameter the network assigns, kit::Environment::
// readDesignValue) is looked up the same way, but only while the run's
// `design-values` is `open` (read by setRunNumber, run/config/DesignValues.h), and
// only a non-empty value counts: without one the assigned value stands, and
// neither `.use-default` nor the prompt is consulted.  While the switch is
// `fixed` nothing is looked up, so the run reads no entry it did not read
// before.
#ifndef ZORVIN_RUN_PARAMRESOLVER_H_
#define ZORVIN_RUN_PARAMRESOLVER_H_

#include <string>

namespace kit {
class Param;
}  // namespace kit

namespace run {

class Config;
class UserInterface;

class ParamResolver {
 public:
  ParamResolver(const Config& config, UserInterface& ui) : config_(config), ui_(ui) {}
  ParamResolver(const ParamResolver&) = delete;
  ParamResolver& operator=(const ParamResolver&) = delete;

  // The run whose section is searched first.
  // Also reads the run's `design-values` (a bad value raises its error).
  void setRunNumber(int run);
  int runNumber() const { return run_; }

  void resolve(kit::Param& p) const;
  // Gives a design value its configured value; false when there is none
  // (or the switch is `fixed`).
  bool resolveDesignValue(kit::Param& p) const;

 private:
  void prompt(kit::Param& p) const;
  // Assigns the run's entry for `path`, when it has a non-empty one.
  bool assignConfigured(kit::Param& p, const std::string& path) const;

  const Config& config_;
  UserInterface& ui_;
  int run_ = 1;
  bool designOpen_ = false;
};

}  // namespace run

#endif  // ZORVIN_RUN_PARAMRESOLVER_H_
