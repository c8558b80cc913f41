/*
 * Test helpers around the global kit::simulation: resetSimulation restarts a run with one seeded
 * Mersenne Twister, runAll then executes queued events, and create builds modules by registered
 * type name.
 */
#include "tests/kit/test_network_helper.h"

namespace kittest {

long runAll(long limit) {
  long n = 0;
  while (n < limit) {
    kit::Message* m = kit::simulation.takeNextEvent();
    // An empty event queue ends the loop early, so the count returned can be below limit.
    if (m == nullptr) break;
    kit::simulation.executeEvent(m);
    ++n;
  }
  return n;
}

void resetSimulation(uint32_t seed) {
  kit::simulation.deleteNetwork();
  kit::simulation.setEnvironment(nullptr);
  kit::simulation.setVectorManager(nullptr);
  kit::simulation.setScalarManager(nullptr);
  std::vector<std::unique_ptr<kit::Rng>> rngs;
  rngs.push_back(std::make_unique<kit::MersenneTwister>(seed));
  kit::simulation.setRngs(std::move(rngs));
  kit::simulation.startRun();
}

kit::Module* create(const char* type, const char* name, kit::Module* parent) {
  return kit::ModuleType::get(type)->create(name, parent);
}

}  // namespace kittest
