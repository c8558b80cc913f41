/*
 * Resolves an input parameter from its configured entry, then its use-default switch, then a
 * console prompt, stopping at the first that applies. Until setRunNumber is called, run 1's
 * section is searched and the design-values switch reads as fixed. setRunNumber sets both the
 * section searched and the switch that resolveDesignValue tests.
 */
#include "run/config/ParamResolver.h"

#include "kit/Error.h"
#include "kit/Param.h"
#include "run/config/Config.h"
#include "run/config/DesignValues.h"
#include "run/config/ParamValue.h"
#include "run/config/UserInterface.h"

namespace run {

namespace {
constexpr char kEscape = '\x1b';
}  // namespace

void ParamResolver::setRunNumber(int run) {
  run_ = run;
  designOpen_ = designValuesOpen(config_, run);
}

bool ParamResolver::assignConfigured(kit::Param& p, const std::string& path) const {
  const Config::Entry* e = config_.find(runSectionName(run_), KeyName(Key::Parameter, {path}));
  // An entry whose value is empty counts as absent, so resolve goes on to use-default and the
  // prompt.
  if (e == nullptr || e->rawValue.empty()) return false;
  ParamValue v;
  if (!ParamValue::parse(e->rawValue, v))
    throw kit::RuntimeError(
        kit::strprintf("Wrong value `%s' for parameter `%s'", std::string(e->rawValue).c_str(), path.c_str()));
  v.assign(p, config_.directoryOf(*e));
  return true;
}

// The && keeps a fixed switch from reading any entry at all.
bool ParamResolver::resolveDesignValue(kit::Param& p) const { return designOpen_ && assignConfigured(p, p.fullPath()); }

void ParamResolver::resolve(kit::Param& p) const {
  const std::string path = p.fullPath();
  if (assignConfigured(p, path)) return;
  const std::string runSection = runSectionName(run_);
  if (config_.getBool(runSection, KeyName(Key::ParameterUseDefault, {path}), false)) {
    // setInput(false) keeps the value the parameter already holds.
    p.setInput(false);
    return;
  }
  prompt(p);
}

void ParamResolver::prompt(kit::Param& p) const {
  const std::string path = p.fullPath();
  const std::string text = p.prompt().empty() ? "Enter parameter `" + path + "':" : p.prompt();
  // Every parameter holds a value from its creation on (the description's
  // default, else the long 0): that value is what an empty answer keeps.
  const std::string defaultValue = p.toString();
  for (;;) {
    std::string answer;
    if (!ui_.askParameter(text, defaultValue, true, answer))
      throw kit::RuntimeError(kit::strprintf("End of input while asking for parameter `%s'", path.c_str()));
    // The escape test comes before the empty test, so such an answer is never parsed.
    if (!answer.empty() && answer[0] == kEscape) throw kit::RuntimeError("Simulation cancelled");
    if (answer.empty()) {
      p.setInput(false);
      return;
    }
    ParamValue v;
    if (ParamValue::parse(answer, v)) {
      v.assign(p, std::string());
      return;
    }
    // After the message the loop asks again with the same prompt and default.
    ui_.putMessage("Syntax error, please try again.");
  }
}

}  // namespace run
