/*
 * Drives the global kit::simulation for tests: runAll runs events up to a limit, resetSimulation
 * leaves no network, environment or output managers, and create builds a module of a registered
 * type.
 */
#include "tests/kit/KitTest_helper.h"

namespace kittest {

long runAll(long limit) {
  // A zero or negative limit runs nothing and reports 0.
  if (limit <= 0) return 0;
  const long before = kit::simulation.eventNumber();
  kit::RunLimits limits;
  limits.eventLimit = limit;
  kit::simulation.run(limits);
  return kit::simulation.eventNumber() - before;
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
