// Test support: builds small module trees for kit tests and resets the
// global simulation between tests.
#ifndef ZORVIN_TESTS_KIT_KITTEST_HELPER_H_
#define ZORVIN_TESTS_KIT_KITTEST_HELPER_H_

#include <memory>
#include <string>
#include <vector>

#include "kit/Message.h"
#include "kit/Module.h"
#include "kit/ModuleType.h"
#include "kit/Rng.h"
#include "kit/Simulation.h"

namespace kittest {

// Runs every scheduled event (at most `limit`) and returns how many ran.
long runAll(long limit = 1000000);

// A fresh simulation state: network deleted, one Mersenne Twister stream
// seeded with `seed`, time 0.
void resetSimulation(uint32_t seed = 1);

// Creates a module of a registered type; registers nothing.
kit::Module* create(const char* type, const char* name, kit::Module* parent);

}  // namespace kittest

#endif  // ZORVIN_TESTS_KIT_KITTEST_HELPER_H_
