/*
 * Walks the module tree upward: to the top module, or to a node's index.
 */
#include "model/ModuleTree.h"

namespace model {

kit::Module* topModuleOf(kit::Module* m) {
  while (m != nullptr && m->parentModule() != nullptr) m = m->parentModule();
  return m;
}

int nodeIndexOf(const kit::Module* m) { return m->parentModule() != nullptr ? m->parentModule()->index() : 0; }

}  // namespace model
