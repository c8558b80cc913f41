/*
 * Resolves a route once from its start gate, caching the end of the chain, the receiving module
 * and the start gate's direction.
 */
#include "kit/Route.h"

#include "kit/Error.h"
#include "kit/Gate.h"
#include "kit/Module.h"

namespace kit {

void Route::resolve() {
  if (start_ == nullptr) throw RuntimeError("send(): the route has no start gate");
  end_ = start_->destinationGate();
  // A receiver is recorded only when the chain ends at a simple module's input.
  receiver_ = start_->leadsToSimpleInput() ? end_->ownerModule() : nullptr;
  startIsOutput_ = start_->type() == Gate::OUTPUT;
}

}  // namespace kit
