#include "kit/MessagePool.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

#include "kit/Message.h"

namespace kit {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif

// A pooled block is the message alone, rounded up to 16 bytes: whether a
// block is in use is known from the free stack, which only live() (twice a
// run) needs to ask.  A word behind each message made the block 112 bytes
// for a 96-byte message.  In front of a message from the general
// allocator, a header links it into the list of such messages.
struct GeneralHeader {
  GeneralHeader* prev;
  GeneralHeader* next;
};
static_assert(sizeof(GeneralHeader) % 16 == 0);

constexpr size_t kBlockSize = (sizeof(Message) + 15) / 16 * 16;
// The block of the model's every message: a 10,000-node run holds about
// 196,000 at once.  With a 112-byte block (a word behind the message) and
// 40-byte event records it peaked at 71.7 MB and a 100,000-node run at
// 586.7 MB; with 96-byte blocks and 32-byte records at 67.8 and 566.5 MB.
static_assert(kBlockSize == 96, "a message block is a message, 16-byte aligned, nothing more");
// Slabs of a power of two of blocks, so that a block's number gives its
// slab and place by a shift and a mask; 16,384 blocks are 1.5 MB, so a
// million messages take about 64 slabs (a short search in numberOf).
constexpr uint32_t kSlabShift = 14;
constexpr uint32_t kSlabBlocks = uint32_t{1} << kSlabShift;
// Blocks loaded ahead of their turn, from the top of the free stack: the
// next one (both its lines, a block may straddle two) and the fourth, a
// few copies' time for a miss to be served during a burst of copies.  Not
// measured against other depths.
constexpr size_t kAhead = 4;

struct Pool {
  std::vector<char*> slabs;
  // The slabs' starts in address order and, beside them, their indices in
  // `slabs`: a released block's number is found from its address.
  std::vector<uintptr_t> starts;
  std::vector<uint32_t> startSlab;
  // The slab numberOf() found last; none at first (for any heap address
  // `at`, at - UINTPTR_MAX is at + 1, beyond a slab's length).
  uintptr_t lastStart = UINTPTR_MAX;
  uint32_t lastSlab = 0;
  // Blocks from `fresh` on (in the last slab) were never handed out.
  uint32_t fresh = 0;
  // Released blocks by number, the last on top: half the size of their
  // addresses, and the stack grows to nearly every block after a burst.
  std::vector<uint32_t> free;
  GeneralHeader* general = nullptr;
};

// Lives for the whole process: messages may be deleted by static
// destructors after any other object is gone.
Pool& pool() {
  static Pool* p = new Pool();
  return *p;
}

char* blockAt(const Pool& p, uint32_t number) {
  return p.slabs[number >> kSlabShift] + size_t{number & (kSlabBlocks - 1)} * kBlockSize;
}

// The number of the block at `block`: the last slab starting at or before
// it, by a binary search whose steps are selections, not branches (the
// slabs are few, tens at a million messages).
// Releases come in runs from one slab (a burst's copies, a network's
// teardown): the slab found last is tried first.
uint32_t numberOf(Pool& p, const char* block) {
  const auto at = reinterpret_cast<uintptr_t>(block);
  if (at - p.lastStart >= kSlabBlocks * kBlockSize) {
    const uintptr_t* first = p.starts.data();
    for (size_t n = p.starts.size(); n > 1;) {
      const size_t half = n / 2;
      first = first[half] <= at ? first + half : first;
      n -= half;
    }
    p.lastStart = *first;
    p.lastSlab = p.startSlab[static_cast<size_t>(first - p.starts.data())];
  }
  return (p.lastSlab << kSlabShift) + static_cast<uint32_t>((at - p.lastStart) / kBlockSize);
}

char* freshBlock(Pool& p) {
  // Every allocation comes before the block counts as handed out: when
  // memory runs out, the pool stays as it was.
  if (p.fresh == p.slabs.size() * kSlabBlocks) {
    const size_t n = p.slabs.size();
    if (n == p.slabs.capacity()) {
      p.slabs.reserve(2 * n + 1);
      p.starts.reserve(2 * n + 1);
      p.startSlab.reserve(2 * n + 1);
    }
    // Memory only: the pages of the blocks are touched as they are handed
    // out.
    char* slab = static_cast<char*>(::operator new(kSlabBlocks* kBlockSize));
    p.slabs.push_back(slab);
    const auto at = std::upper_bound(p.starts.begin(), p.starts.end(), reinterpret_cast<uintptr_t>(slab));
    p.startSlab.insert(p.startSlab.begin() + (at - p.starts.begin()), static_cast<uint32_t>(n));
    p.starts.insert(at, reinterpret_cast<uintptr_t>(slab));
  }
  // Room on the free stack for every block, made here so that a release
  // never allocates.
  if (p.free.capacity() < size_t{p.fresh} + 1) p.free.reserve(std::max<size_t>(2 * p.free.capacity(), 1024));
  return blockAt(p, p.fresh++);
}

// By block number, whether the block is on the free stack, so that the
// walk over the blocks reads none of them.
std::vector<bool> releasedBlocks(const Pool& p) {
  std::vector<bool> released(p.fresh);
  for (uint32_t number : p.free) released[number] = true;
  return released;
}

}  // namespace

void* MessagePool::allocate(size_t size) {
  Pool& p = pool();
  if (kPooled && size == sizeof(Message)) {
    if (p.free.empty()) return freshBlock(p);
    char* block = blockAt(p, p.free.back());
    p.free.pop_back();
    // Copies are made in bursts: the next blocks are loaded meanwhile.
    const size_t n = p.free.size();
    if (n > 0) {
      char* next = blockAt(p, p.free[n - 1]);
      __builtin_prefetch(next, 1);
      __builtin_prefetch(next + kBlockSize - 1, 1);
      if (n > kAhead) __builtin_prefetch(blockAt(p, p.free[n - kAhead]), 1);
    }
    return block;
  }
  auto* h = static_cast<GeneralHeader*>(::operator new(sizeof(GeneralHeader) + size));
  h->prev = nullptr;
  h->next = p.general;
  if (p.general != nullptr) p.general->prev = h;
  p.general = h;
  return h + 1;
}

void MessagePool::release(void* ptr, size_t size) noexcept {
  if (ptr == nullptr) return;
  Pool& p = pool();
  if (kPooled && size == sizeof(Message)) {
    p.free.push_back(numberOf(p, static_cast<char*>(ptr)));  // within the room made in freshBlock()
    return;
  }
  GeneralHeader* h = static_cast<GeneralHeader*>(ptr) - 1;
  if (h->prev != nullptr)
    h->prev->next = h->next;
  else
    p.general = h->next;
  if (h->next != nullptr) h->next->prev = h->prev;
  ::operator delete(h);
}

std::vector<Message*> MessagePool::live(Filter keep) {
  Pool& p = pool();
  std::vector<Message*> messages;
  auto add = [&](void* at) {
    Message* m = std::launder(reinterpret_cast<Message*>(at));
    if (keep == nullptr || keep(*m)) messages.push_back(m);
  };
  const std::vector<bool> released = releasedBlocks(p);
  for (uint32_t number = 0, n = p.fresh; number < n; ++number) {
    if (!released[number]) add(blockAt(p, number));
  }
  for (GeneralHeader* h = p.general; h != nullptr; h = h->next) add(h + 1);
  std::sort(messages.begin(), messages.end(), [](const Message* a, const Message* b) { return a->id() < b->id(); });
  return messages;
}

}  // namespace kit
