/*
 * Keeps every registered interface type in one process-wide vector in registration order; add
 * skips a name already present, and find, best and all scan that vector.
 */
#include "run/console/UserInterfaceType.h"

#include "run/console/RunInterface.h"

namespace run {

namespace {
std::vector<std::unique_ptr<UserInterfaceType>>& registry() {
  // A function-local static is built on first use, so registration from other files' static
  // initialisers works whatever their order.
  static std::vector<std::unique_ptr<UserInterfaceType>> types;
  return types;
}
}  // namespace

void UserInterfaceType::add(std::string name, std::string description, int score, Factory factory) {
  if (find(name) != nullptr) return;
  registry().push_back(std::make_unique<UserInterfaceType>(std::move(name), std::move(description), score, factory));
}

const UserInterfaceType* UserInterfaceType::find(const std::string& name) {
  for (const auto& t : registry()) {
    if (t->name() == name) return t.get();
  }
  return nullptr;
}

const UserInterfaceType* UserInterfaceType::best() {
  const UserInterfaceType* best = nullptr;
  for (const auto& t : registry()) {
    // The strict comparison keeps the first registered among equal scores.
    if (best == nullptr || t->score() > best->score()) best = t.get();
  }
  return best;
}

std::vector<const UserInterfaceType*> UserInterfaceType::all() {
  std::vector<const UserInterfaceType*> v;
  for (const auto& t : registry()) v.push_back(t.get());
  return v;
}

}  // namespace run
