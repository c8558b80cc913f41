#include "kit/ModuleMemory.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

namespace kit {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kChunked = false;
#else
constexpr bool kChunked = true;
#endif

constexpr size_t kAlign = 16;
// Chunks double from the first size up to the largest, so that a small
// network pays little and a large one has few chunks.  A block larger than
// a quarter of the largest chunk gets a chunk of its own.
constexpr size_t kFirstChunk = size_t{16} << 10;
constexpr size_t kLargestChunk = size_t{2} << 20;

// At the start of every chunk.
struct alignas(kAlign) ChunkHeader {
  size_t size;  // the whole chunk, header included
  size_t live;  // blocks handed out and not released
};

struct Arena {
  std::vector<uintptr_t> chunks;  // every chunk's address, in order
  ChunkHeader* current = nullptr;
  char* next = nullptr;  // free space of the current chunk: [next, end)
  char* end = nullptr;
  size_t held = 0;
};

// Lives for the whole process: modules may be deleted by static
// destructors after any other object is gone.
Arena& arena() {
  static Arena* a = new Arena();
  return *a;
}

size_t roundUp(size_t bytes) { return (bytes + kAlign - 1) / kAlign * kAlign; }

ChunkHeader* newChunk(Arena& a, size_t size) {
  char* base = static_cast<char*>(::operator new(size));
  auto* h = new (base) ChunkHeader{size, 0};
  const auto at = reinterpret_cast<uintptr_t>(base);
  a.chunks.insert(std::upper_bound(a.chunks.begin(), a.chunks.end(), at), at);
  a.held += size;
  return h;
}

void freeChunk(Arena& a, ChunkHeader* h) {
  const auto at = reinterpret_cast<uintptr_t>(h);
  a.chunks.erase(std::lower_bound(a.chunks.begin(), a.chunks.end(), at));
  a.held -= h->size;
  ::operator delete(static_cast<void*>(h));
}

char* startOf(ChunkHeader* h) { return reinterpret_cast<char*>(h) + sizeof(ChunkHeader); }

}  // namespace

void* ModuleMemory::allocate(size_t bytes) {
  bytes = roundUp(std::max<size_t>(bytes, 1));
  if (!kChunked) return ::operator new(bytes);
  Arena& a = arena();
  if (bytes > kLargestChunk / 4) {
    ChunkHeader* own = newChunk(a, sizeof(ChunkHeader) + bytes);
    own->live = 1;
    return startOf(own);
  }
  if (a.current == nullptr || static_cast<size_t>(a.end - a.next) < bytes) {
    // The rest of the current chunk stays unused; a chunk that nothing
    // holds any more goes at once.
    if (a.current != nullptr && a.current->live == 0) freeChunk(a, a.current);
    // At least the block itself: early on, what is held may be less than a
    // large block (a block here is at most a quarter of the largest chunk).
    const size_t size = std::min(kLargestChunk, std::max({kFirstChunk, a.held, sizeof(ChunkHeader) + bytes}));
    a.current = newChunk(a, size);
    a.next = startOf(a.current);
    a.end = reinterpret_cast<char*>(a.current) + size;
  }
  char* p = a.next;
  a.next += bytes;
  ++a.current->live;
  return p;
}

void ModuleMemory::release(void* p) noexcept {
  if (p == nullptr) return;
  if (!kChunked) {
    ::operator delete(p);
    return;
  }
  Arena& a = arena();
  // The chunk that holds p: the last one that starts at or before it.
  auto it = std::upper_bound(a.chunks.begin(), a.chunks.end(), reinterpret_cast<uintptr_t>(p));
  auto* h = reinterpret_cast<ChunkHeader*>(*(it - 1));
  if (--h->live != 0) return;
  if (h == a.current) {
    a.next = startOf(h);  // empty again: used from its start
  } else {
    freeChunk(a, h);
  }
}

size_t ModuleMemory::chunkBytes() { return arena().held; }

}  // namespace kit
