#include "network/DesignValue.h"

#include <cmath>

#include "kit/Environment.h"
#include "kit/Error.h"
#include "kit/Simulation.h"

namespace network {

bool takeDesignValue(kit::Param& p, const DesignRange& range) {
  kit::Environment* env = kit::simulation.environment();
  if (env == nullptr || !env->readDesignValue(p)) return false;
  if (!p.isConstantNumber()) {
    // A random expression is drawn where the model reads it, and a drawn
    // value cannot be checked here; a string, XML or a function where none
    // is allowed is refused.
    const bool random = p.type() == kit::Param::EXPRESSION || p.type() == kit::Param::FUNCTION;
    if (random && range.randomAllowed) return true;
  } else {
    const double v = p.doubleValue();
    if (v >= range.least && v <= range.greatest && (!range.whole || v == std::floor(v))) return true;
  }
  throw kit::RuntimeError::format("Configuration error: %s=%s: %s", p.fullPath().c_str(), p.toString().c_str(),
                                  range.text);
}

}  // namespace network
