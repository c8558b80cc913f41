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

// A pooled block holds the message at its start, 16-byte aligned, and its
// serial (0 while the block is free) in the word behind it, so that the
// block is no larger than the message rounded up to 16 bytes plus a word.
// In front of a message from the general allocator, which also links it
// into the list of such messages.
struct GeneralHeader {
  uint64_t serial;
  GeneralHeader* prev;
  GeneralHeader* next;
  uint64_t unused;
};
static_assert(sizeof(GeneralHeader) % 16 == 0);

constexpr size_t kSerialOffset = (sizeof(Message) + 7) / 8 * 8;
constexpr size_t kBlockSize = (kSerialOffset + sizeof(uint64_t) + 15) / 16 * 16;
// Slabs double from the first size up to the last, so a small network pays
// little and a large one has few slabs.
constexpr size_t kFirstSlabBlocks = 256;
constexpr size_t kLargestSlabBlocks = (size_t{2} << 20) / kBlockSize;

struct Slab {
  char* base;
  size_t blocks;
};

// A free block keeps the next free block where its message would be.
struct FreeBlock {
  FreeBlock* next;
};

struct Pool {
  std::vector<Slab> slabs;
  size_t blocks = 0;
  char* freeList = nullptr;  // the header of the first free block
  GeneralHeader* general = nullptr;
  uint64_t nextSerial = 1;
};

// Lives for the whole process: messages may be deleted by static
// destructors after any other object is gone.
Pool& pool() {
  static Pool* p = new Pool();
  return *p;
}

uint64_t& serialOf(char* block) { return *reinterpret_cast<uint64_t*>(block + kSerialOffset); }
FreeBlock* freeBlock(char* block) { return reinterpret_cast<FreeBlock*>(block); }

void grow(Pool& p) {
  const size_t blocks = std::min(kLargestSlabBlocks, std::max(kFirstSlabBlocks, p.blocks));
  char* base = static_cast<char*>(::operator new(blocks * kBlockSize));
  p.slabs.push_back({base, blocks});
  p.blocks += blocks;
  // Threaded from the end, so that blocks are handed out in address order.
  for (size_t i = blocks; i-- > 0;) {
    char* block = base + i * kBlockSize;
    serialOf(block) = 0;
    freeBlock(block)->next = reinterpret_cast<FreeBlock*>(p.freeList);
    p.freeList = block;
  }
}

}  // namespace

void* MessagePool::allocate(size_t size) {
  Pool& p = pool();
  if (kPooled && size == sizeof(Message)) {
    if (p.freeList == nullptr) grow(p);
    char* block = p.freeList;
    p.freeList = reinterpret_cast<char*>(freeBlock(block)->next);
    // Blocks deep in the list were freed long ago and are cold, and the
    // next allocation usually follows soon: copies are made in bursts.
    if (p.freeList != nullptr) {
      __builtin_prefetch(p.freeList, 1);
      __builtin_prefetch(p.freeList + kBlockSize - 1, 1);
    }
    serialOf(block) = p.nextSerial++;
    return block;
  }
  auto* h = static_cast<GeneralHeader*>(::operator new(sizeof(GeneralHeader) + size));
  h->serial = p.nextSerial++;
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
    char* block = static_cast<char*>(ptr);
    serialOf(block) = 0;
    freeBlock(block)->next = reinterpret_cast<FreeBlock*>(p.freeList);
    p.freeList = block;
    return;
  }
  GeneralHeader* h = static_cast<GeneralHeader*>(ptr) - 1;
  if (h->prev != nullptr) h->prev->next = h->next;
  else p.general = h->next;
  if (h->next != nullptr) h->next->prev = h->prev;
  ::operator delete(h);
}

std::vector<Message*> MessagePool::live() {
  Pool& p = pool();
  std::vector<std::pair<uint64_t, void*>> found;
  for (const Slab& s : p.slabs) {
    for (size_t i = 0; i < s.blocks; ++i) {
      char* block = s.base + i * kBlockSize;
      const uint64_t serial = serialOf(block);
      if (serial != 0) found.emplace_back(serial, block);
    }
  }
  for (GeneralHeader* h = p.general; h != nullptr; h = h->next) found.emplace_back(h->serial, h + 1);
  std::sort(found.begin(), found.end());
  std::vector<Message*> messages;
  messages.reserve(found.size());
  for (const auto& f : found) messages.push_back(std::launder(static_cast<Message*>(f.second)));
  return messages;
}

}  // namespace kit
