/*
 * Builds a run's module tree from the module type registered as Network; its parameters are read
 * before its inside is built.
 */
#include "network/ZorvinNet.h"

#include "kit/Module.h"

namespace network {

void ZorvinNet::setupNetwork() {
  const kit::ModuleType* type = kit::ModuleType::get("Network");
  kit::Module* top = type->create(NAME, nullptr);
  top->readInputParams();
  top->buildInside();
}

}  // namespace network
