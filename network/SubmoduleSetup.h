// SubmoduleSetup: how a compound module's build creates one submodule.
//
// setUpSubmodule() creates the submodule (a vector element when `size` is
// not NOT_A_VECTOR), then runs its set-up in this order: `assign` (the
// parent's parameter assignments), reading the parameters still marked
// input, the display string (a fixed text, shared by every module that
// shows it).  The set-up runs with the new module as the kit's current
// context module, so errors raised meanwhile name it, as errors raised in
// its own code do; the previous context is restored afterwards, also when
// an error leaves the set-up.
#ifndef ZORVIN_NETWORK_SUBMODULESETUP_H_
#define ZORVIN_NETWORK_SUBMODULESETUP_H_

#include "kit/Environment.h"
#include "kit/Module.h"
#include "kit/ModuleType.h"
#include "kit/SharedText.h"
#include "kit/Simulation.h"

namespace network {

inline constexpr int NOT_A_VECTOR = -1;

template <class Assign>
kit::Module* setUpSubmodule(const kit::ModuleType* type, const char* name, kit::Module* parent, int size, int index,
                            const char* displayString, Assign&& assign) {
  kit::Module* m = size == NOT_A_VECTOR ? type->create(name, parent) : type->create(name, parent, size, index);
  kit::ContextGuard guard(m);
  kit::simulation.environment()->contextChanged(m, kit::Environment::Phase::BUILD);
  assign(m);
  m->readInputParams();
  m->setSharedDisplayString(kit::sharedText(displayString));
  return m;
}

// A submodule whose parameters the parent leaves to the configuration.
inline kit::Module* setUpSubmodule(const kit::ModuleType* type, const char* name, kit::Module* parent,
                                   const char* displayString) {
  return setUpSubmodule(type, name, parent, NOT_A_VECTOR, 0, displayString, [](kit::Module*) {});
}

}  // namespace network

#endif  // ZORVIN_NETWORK_SUBMODULESETUP_H_
