/*
 * Keeps two address-sorted arrays while a network is deleted: owners_, one record per distinct
 * owning module, and noted_, one record per owned live message, each pointing into owners_ by
 * index. Every lookup is a binary search over them, so begin() must finish both sorts before
 * deleted(), moduleDestroyed(), undisposed() or ownerPath() are used.
 */
#include "kit/UndisposedMessages.h"

#include <algorithm>
#include <functional>

#include "kit/Message.h"
#include "kit/Module.h"

namespace kit {

void UndisposedMessages::begin(const std::vector<Message*>& live) {
  // Drops whatever an earlier deletion left, so each begin() starts empty.
  end();
  active_ = true;
  for (const Message* m : live) {
    if (m->owner() != nullptr) owners_.push_back({m->owner(), 0, -1});
  }
  const auto byModule = [](const Owner& a, const Owner& b) { return std::less<>()(a.module, b.module); };
  std::sort(owners_.begin(), owners_.end(), byModule);
  // Messages that share an owner pushed it once each; the sort made those copies adjacent, and
  // this keeps one.
  owners_.erase(std::unique(owners_.begin(), owners_.end(),
                            [](const Owner& a, const Owner& b) { return a.module == b.module; }),
                owners_.end());
  for (const Message* m : live) {
    if (m->owner() == nullptr) continue;
    // findOwner cannot fail here, because every owner was added above; the pointer difference is
    // that owner's index in owners_.
    const auto at = static_cast<uint32_t>(findOwner(m->owner()) - owners_.data());
    noted_.push_back({m, at, false});
    ++owners_[at].live;
  }
  // Sorted by address so that find() can binary-search it.
  std::sort(noted_.begin(), noted_.end(), [](const Noted& a, const Noted& b) { return std::less<>()(a.msg, b.msg); });
}

UndisposedMessages::Noted* UndisposedMessages::find(const Message* m) {
  auto it = std::lower_bound(noted_.begin(), noted_.end(), m,
                             [](const Noted& n, const Message* key) { return std::less<>()(n.msg, key); });
  return it != noted_.end() && it->msg == m ? &*it : nullptr;
}

const UndisposedMessages::Noted* UndisposedMessages::findLive(const Message* m) const {
  const Noted* n = const_cast<UndisposedMessages*>(this)->find(m);
  return n != nullptr && !n->gone ? n : nullptr;
}

const UndisposedMessages::Owner* UndisposedMessages::findOwner(const Module* m) const {
  auto it = std::lower_bound(owners_.begin(), owners_.end(), m,
                             [](const Owner& o, const Module* key) { return std::less<>()(o.module, key); });
  return it != owners_.end() && it->module == m ? &*it : nullptr;
}

void UndisposedMessages::deleted(const Message* m) {
  Noted* n = find(m);
  // A new message may reuse a deleted one's address; a second deletion there must not count the
  // owner off again.
  if (n == nullptr || n->gone) return;
  n->gone = true;
  --owners_[n->owner].live;
}

void UndisposedMessages::moduleDestroyed(const Module& m) {
  const Owner* o = findOwner(&m);
  // A path is built only for an owner that still holds a noted message.
  if (o == nullptr || o->live == 0) return;
  const_cast<Owner*>(o)->path = static_cast<int32_t>(paths_.size());
  paths_.push_back(m.fullPath());
}

bool UndisposedMessages::undisposed(const Message* m) const {
  return findLive(m) != nullptr || (m->owner() != nullptr && findOwner(m->owner()) != nullptr);
}

const std::string* UndisposedMessages::ownerPath(const Message* m) const {
  const Noted* n = findLive(m);
  const Owner* o = n != nullptr ? &owners_[n->owner] : (m->owner() != nullptr ? findOwner(m->owner()) : nullptr);
  return o != nullptr && o->path >= 0 ? &paths_[static_cast<size_t>(o->path)] : nullptr;
}

void UndisposedMessages::end() {
  active_ = false;
  // Swapping with empty vectors releases their memory, which clear() alone would keep.
  std::vector<Noted>().swap(noted_);
  std::vector<Owner>().swap(owners_);
  std::vector<std::string>().swap(paths_);
}

}  // namespace kit
