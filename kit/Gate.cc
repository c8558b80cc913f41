/*
 * Resolves a gate's name, full name and path through its owner's interface declaration, and
 * follows the chain of direct connections from a gate to its last gate.
 */
#include "kit/Gate.h"

#include "kit/Module.h"
#include "kit/ModuleType.h"

namespace kit {

static_assert(sizeof(Gate) == 32, "a gate stays half a cache line");

// Every element of a vector shares the declaration number of its vector, so all of them return the
// same string.
const std::string& Gate::name() const { return *owner_->moduleType()->interface()->gates()[declaration_].name; }

std::string Gate::fullName() const {
  if (!isVector_) return name();
  return name() + "[" + std::to_string(index_) + "]";
}

std::string Gate::fullPath() const { return owner_->fullPath() + "." + fullName(); }

void Gate::connectTo(Gate* to) {
  to_ = to;
  // Only the forward link is required; a null target leaves this gate unconnected and touches no
  // other gate.
  if (to) to->from_ = this;
}

Gate* Gate::destinationGate() const {
  const Gate* g = this;
  while (g->to_ != nullptr) g = g->to_;
  return const_cast<Gate*>(g);
}

bool Gate::leadsToSimpleInput() const {
  const Gate* g = destinationGate();
  // The test is on the last gate of the chain, so an unconnected input gate of a simple module
  // yields true and an unconnected output yields false.
  return g->type() == INPUT && g->owner_->isSimple();
}

}  // namespace kit
