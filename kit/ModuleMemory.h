// ModuleMemory: the memory of the module tree.  Every module object, its
// block of gates and parameters and the elements of its gate vectors come
// from here, handed out in creation order from large chunks, so that what a
// build creates together (a node: its compound module, then each of its
// modules with its gates and parameters) lies side by side in memory, with
// no allocator header between the pieces.
//
// A block is never reused on its own: a chunk goes back to the system when
// every block handed out from it has been released (a network is built and
// deleted as a whole).  Sanitizer builds take every block from the general
// allocator, so that a use after release stays visible.
//
// Contract: allocate() returns memory for `bytes` bytes, 16-byte aligned;
// release() takes back exactly a pointer that allocate() returned, once.
// Not thread-safe, as the rest of the kit.
#ifndef ZORVIN_KIT_MODULEMEMORY_H_
#define ZORVIN_KIT_MODULEMEMORY_H_

#include <cstddef>

namespace kit {

class ModuleMemory {
 public:
  static void* allocate(size_t bytes);
  static void release(void* p) noexcept;
  // Bytes held in chunks now (for benchmarks and tests).
  static size_t chunkBytes();
};

}  // namespace kit

#endif  // ZORVIN_KIT_MODULEMEMORY_H_
