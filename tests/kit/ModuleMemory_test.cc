#include "kit/ModuleMemory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

using kit::ModuleMemory;

// Either the blocks come from the general allocator (sanitizer builds hold
// no chunks) or the chunks cover every byte handed out.
bool chunksCover(size_t handedOut) {
  return ModuleMemory::chunkBytes() == 0 || ModuleMemory::chunkBytes() >= handedOut;
}

// In a process whose module memory holds little, a block larger than the
// first chunk (a module's vector of 2,048 gates is 16 KiB of pointers) gets
// a chunk that holds it, and the next block lies beyond it.  Run in a
// process of its own, so that the memory starts empty.
TEST(ModuleMemoryTest, AFirstBlockLargerThanTheFirstChunkGetsAChunkThatHoldsIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const size_t big = 20000;
        char* first = static_cast<char*>(ModuleMemory::allocate(big));
        std::memset(first, 1, big);
        char* second = static_cast<char*>(ModuleMemory::allocate(16));
        std::memset(second, 2, 16);
        const bool apart = second >= first + big || second + 16 <= first;
        const bool ok = apart && first[big - 1] == 1 && chunksCover(big + 16);
        ModuleMemory::release(second);
        ModuleMemory::release(first);
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
