#include "kit/Gate.h"

#include "kit/Module.h"
#include "kit/SharedText.h"

namespace kit {

Gate::Gate(Module* owner, const char* name, Type type, int index, bool isVectorElement)
    : Gate(owner, sharedText(name), type, index, isVectorElement) {}

std::string Gate::fullName() const {
  if (!isVector_) return *name_;
  return *name_ + "[" + std::to_string(index_) + "]";
}

std::string Gate::fullPath() const { return owner_->fullPath() + "." + fullName(); }

unsigned Gate::generation_ = 1;

void Gate::connectTo(Gate* to) {
  to_ = to;
  if (to) to->from_ = this;
  ++generation_;
}

void Gate::refreshCache() const {
  const Gate* g = this;
  while (g->to_ != nullptr) g = g->to_;
  cachedDestination_ = const_cast<Gate*>(g);
  cachedLeadsToSimpleInput_ = g->type() == INPUT && g->owner_->isSimple();
  cacheGeneration_ = generation_;
}

}  // namespace kit
