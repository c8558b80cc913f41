/*
 * Stores each watch either in a layout shared by all modules of one dynamic type, as an offset
 * from the module's address, or in a module's own list of absolute watches. counts_[id] tells how
 * many leading layout entries a module uses; a module that departs from the layout moves to own_
 * for good, so of() looks in own_ first.
 */
#include "kit/WatchTable.h"

#include <typeinfo>

#include "kit/Module.h"
#include "kit/Queue.h"
#include "kit/SharedText.h"
#include "kit/Simulation.h"

namespace kit {

namespace {
std::uintptr_t addressOf(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }
}  // namespace

Watch WatchTable::resolved(const Module& m, const Entry& e) {
  return Watch(e.name, reinterpret_cast<const void*>(addressOf(&m) + e.offset), e.format);
}

const Queue* Watch::queue() const {
  return format_ == &formatWatchedQueue ? static_cast<const Queue*>(address_) : nullptr;
}

std::string formatWatchedQueue(const void* address) {
  const int n = static_cast<const Queue*>(address)->length();
  return std::to_string(n) + (n == 1 ? " message" : " messages");
}

void addWatch(const Module& m, const char* name, const void* address, Watch::Format format) {
  simulation.watches().add(m, &sharedText(name), address, format);
}

void WatchTable::add(const Module& m, const std::string* name, const void* address, Watch::Format format) {
  const int id = m.id();
  if (id < 0) return;  // not in a network: nobody can look it up
  if (counts_.size() <= static_cast<size_t>(id)) counts_.resize(static_cast<size_t>(id) + 1, 0);
  if (auto own = own_.find(id); own != own_.end()) {
    own->second.emplace_back(name, address, format);
    return;
  }
  const Entry entry{name, addressOf(address) - addressOf(&m), format};
  // The first module of a type to add a watch creates the layout and is the only module allowed to
  // extend it.
  Layout& layout = layouts_.try_emplace(std::type_index(typeid(m)), Layout{{}, id}).first->second;
  std::uint8_t& count = counts_[static_cast<size_t>(id)];
  // Example: modules 3 and 5 of one type both watch state at offset 16, so module 5's add matches
  // entry 0 and only counts it; a later watch that is not in the layout sends module 5 to its own
  // list.
  if (count < layout.entries.size() && layout.entries[count] == entry) {
    ++count;
  } else if (count == layout.entries.size() && layout.ownerId == id && count < kMaxShared) {
    layout.entries.push_back(entry);
    ++count;
  } else {
    ownList(m, layout).emplace_back(name, address, format);
  }
}

std::vector<Watch>& WatchTable::ownList(const Module& m, const Layout& layout) {
  std::uint8_t& count = counts_[static_cast<size_t>(m.id())];
  std::vector<Watch>& list = own_[m.id()];
  // The shared entries used so far become absolute watches ahead of the new one, which keeps the
  // registration order.
  for (size_t i = 0; i < count; ++i) list.push_back(resolved(m, layout.entries[i]));
  count = 0;
  return list;
}

std::vector<Watch> WatchTable::of(const Module& m) const {
  const int id = m.id();
  if (id < 0 || static_cast<size_t>(id) >= counts_.size()) return {};
  if (auto own = own_.find(id); own != own_.end()) return own->second;
  std::vector<Watch> list;
  const std::uint8_t count = counts_[static_cast<size_t>(id)];
  if (count == 0) return list;
  // typeid of a reference gives the dynamic type, the same key that add() used.
  const Layout& layout = layouts_.at(std::type_index(typeid(m)));
  for (size_t i = 0; i < count; ++i) list.push_back(resolved(m, layout.entries[i]));
  return list;
}

void WatchTable::clear() {
  layouts_.clear();
  counts_.clear();
  counts_.shrink_to_fit();
  own_.clear();
}

}  // namespace kit
