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

// A pooled block holds the message at its start, 16-byte aligned, and in
// the word behind it the block's number and whether it is in use, so that
// the block is no larger than the message rounded up to 16 bytes plus a
// word.  In front of a message from the general allocator, a header links
// it into the list of such messages.
struct GeneralHeader {
  GeneralHeader* prev;
  GeneralHeader* next;
};
static_assert(sizeof(GeneralHeader) % 16 == 0);

struct Trailer {
  uint32_t number;  // slab * kSlabBlocks + the block's place in its slab
  uint32_t inUse;
};

constexpr size_t kTrailerOffset = (sizeof(Message) + 7) / 8 * 8;
constexpr size_t kBlockSize = (kTrailerOffset + sizeof(Trailer) + 15) / 16 * 16;
// Slabs of a power of two of blocks, so that a block's number gives its
// slab and place by a shift and a mask.
constexpr uint32_t kSlabShift = 14;
constexpr uint32_t kSlabBlocks = uint32_t{1} << kSlabShift;
// Blocks loaded ahead of their turn, from the top of the free stack.
constexpr size_t kAhead = 4;

struct Pool {
  std::vector<char*> slabs;
  // Blocks from `fresh` on (in the last slab) were never handed out.
  uint32_t fresh = 0;
  std::vector<uint32_t> free;  // released blocks by number, the last on top
  GeneralHeader* general = nullptr;
};

// Lives for the whole process: messages may be deleted by static
// destructors after any other object is gone.
Pool& pool() {
  static Pool* p = new Pool();
  return *p;
}

Trailer& trailerOf(char* block) { return *reinterpret_cast<Trailer*>(block + kTrailerOffset); }

char* blockAt(const Pool& p, uint32_t number) {
  return p.slabs[number >> kSlabShift] + size_t{number & (kSlabBlocks - 1)} * kBlockSize;
}

char* freshBlock(Pool& p) {
  // Every allocation comes before the block counts as handed out: when
  // memory runs out, the pool stays as it was (a counted block with no
  // trailer would be taken for a live message).
  if (p.fresh == p.slabs.size() * kSlabBlocks) {
    if (p.slabs.size() == p.slabs.capacity()) p.slabs.reserve(2 * p.slabs.size() + 1);
    // Memory only: the pages of the blocks are touched as they are handed
    // out.
    p.slabs.push_back(static_cast<char*>(::operator new(kSlabBlocks * kBlockSize)));
  }
  // Room on the free stack for every block, made here so that a release
  // never allocates.
  if (p.free.capacity() < p.fresh + 1) p.free.reserve(std::max<size_t>(2 * p.free.capacity(), 1024));
  const uint32_t number = p.fresh++;
  char* block = blockAt(p, number);
  trailerOf(block).number = number;
  return block;
}

}  // namespace

void* MessagePool::allocate(size_t size) {
  Pool& p = pool();
  if (kPooled && size == sizeof(Message)) {
    char* block;
    if (p.free.empty()) {
      block = freshBlock(p);
    } else {
      block = blockAt(p, p.free.back());
      p.free.pop_back();
      // Copies are made in bursts: the next blocks are loaded meanwhile.
      const size_t n = p.free.size();
      if (n > 0) {
        char* next = blockAt(p, p.free[n - 1]);
        __builtin_prefetch(next, 1);
        __builtin_prefetch(next + kBlockSize - 1, 1);
        if (n > kAhead) __builtin_prefetch(blockAt(p, p.free[n - kAhead]), 1);
      }
    }
    trailerOf(block).inUse = 1;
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
    Trailer& t = trailerOf(static_cast<char*>(ptr));
    t.inUse = 0;
    p.free.push_back(t.number);  // within the room made in freshBlock()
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
  for (uint32_t number = 0; number < p.fresh; ++number) {
    char* block = blockAt(p, number);
    if (trailerOf(block).inUse) add(block);
  }
  for (GeneralHeader* h = p.general; h != nullptr; h = h->next) add(h + 1);
  std::sort(messages.begin(), messages.end(), [](const Message* a, const Message* b) { return a->id() < b->id(); });
  return messages;
}

}  // namespace kit
