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
// for a 96-byte message; without it the 196,000 messages alive at once in a
// 10,000-node run take 3 MB less.  In front of a message from the general
// allocator, a header links it into the list of such messages.
struct GeneralHeader {
  GeneralHeader* prev;
  GeneralHeader* next;
};
static_assert(sizeof(GeneralHeader) % 16 == 0);

constexpr size_t kBlockSize = (sizeof(Message) + 15) / 16 * 16;
// Blocks a slab: large enough that slabs are few (one allocation per 1.5
// MB of messages), small enough that a run of a few messages costs one.
constexpr size_t kSlabBlocks = size_t{1} << 14;
// Blocks loaded ahead of their turn, from the top of the free stack.
constexpr size_t kAhead = 4;

struct Pool {
  std::vector<char*> slabs;
  // Blocks from `fresh` on (in the last slab) were never handed out.
  size_t fresh = 0;
  std::vector<char*> free;  // released blocks, the last on top
  GeneralHeader* general = nullptr;
};

// Lives for the whole process: messages may be deleted by static
// destructors after any other object is gone.
Pool& pool() {
  static Pool* p = new Pool();
  return *p;
}

char* blockAt(const Pool& p, size_t number) { return p.slabs[number / kSlabBlocks] + number % kSlabBlocks * kBlockSize; }

char* freshBlock(Pool& p) {
  // Every allocation comes before the block counts as handed out: when
  // memory runs out, the pool stays as it was.
  if (p.fresh == p.slabs.size() * kSlabBlocks) {
    if (p.slabs.size() == p.slabs.capacity()) p.slabs.reserve(2 * p.slabs.size() + 1);
    // Memory only: the pages of the blocks are touched as they are handed
    // out.
    p.slabs.push_back(static_cast<char*>(::operator new(kSlabBlocks * kBlockSize)));
  }
  // Room on the free stack for every block, made here so that a release
  // never allocates.
  if (p.free.capacity() < p.fresh + 1) p.free.reserve(std::max<size_t>(2 * p.free.capacity(), 1024));
  return blockAt(p, p.fresh++);
}

// By block number, whether the block is on the free stack: each released
// address is found in its slab (slabs by address, a handful), so that the
// walk over the blocks reads none of them.
std::vector<bool> releasedBlocks(const Pool& p) {
  std::vector<std::pair<char*, size_t>> slabs;  // start, index
  for (size_t i = 0; i < p.slabs.size(); ++i) slabs.emplace_back(p.slabs[i], i);
  std::sort(slabs.begin(), slabs.end());
  std::vector<bool> released(p.fresh);
  for (char* block : p.free) {
    auto slab = std::upper_bound(slabs.begin(), slabs.end(), std::make_pair(block, SIZE_MAX)) - 1;
    released[slab->second * kSlabBlocks + static_cast<size_t>(block - slab->first) / kBlockSize] = true;
  }
  return released;
}

}  // namespace

void* MessagePool::allocate(size_t size) {
  Pool& p = pool();
  if (kPooled && size == sizeof(Message)) {
    if (p.free.empty()) return freshBlock(p);
    char* block = p.free.back();
    p.free.pop_back();
    // Copies are made in bursts: the next blocks are loaded meanwhile.
    const size_t n = p.free.size();
    if (n > 0) {
      char* next = p.free[n - 1];
      __builtin_prefetch(next, 1);
      __builtin_prefetch(next + kBlockSize - 1, 1);
      if (n > kAhead) __builtin_prefetch(p.free[n - kAhead], 1);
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
    p.free.push_back(static_cast<char*>(ptr));  // within the room made in freshBlock()
    return;
  }
  GeneralHeader* h = static_cast<GeneralHeader*>(ptr) - 1;
  if (h->prev != nullptr) h->prev->next = h->next;
  else p.general = h->next;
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
  for (size_t number = 0, n = p.fresh; number < n; ++number) {
    if (!released[number]) add(blockAt(p, number));
  }
  for (GeneralHeader* h = p.general; h != nullptr; h = h->next) add(h + 1);
  std::sort(messages.begin(), messages.end(), [](const Message* a, const Message* b) { return a->id() < b->id(); });
  return messages;
}

}  // namespace kit
