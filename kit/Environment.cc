/*
 * Default behaviour of the Environment hooks: parameters keep their value, design values are
 * declined, module creation, context changes and sends are ignored, and undisposed objects are
 * printed.
 */
#include "kit/Environment.h"

#include <cstdio>

#include "kit/Param.h"

namespace kit {

void Environment::readParam(Param& p) { p.setInput(false); }

bool Environment::readDesignValue(Param&) { return false; }

void Environment::moduleCreated(Module*) {}

void Environment::contextChanged(Module*, Phase) {}

void Environment::messageSent(const Message*) {}

void Environment::undisposedObject(const std::string& className, const std::string& fullPath) {
  std::printf("undisposed: (%s) %s\n", className.c_str(), fullPath.c_str());
}

}  // namespace kit
