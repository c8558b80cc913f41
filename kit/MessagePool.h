// MessagePool: the memory of every message made with new, and the registry
// of those that are alive.
//
// Messages are made and deleted at a high rate.  Blocks of exactly
// sizeof(Message) come from slabs of equal size; a released block goes on a
// stack of free blocks and the last released is handed out first, so a
// burst of copies lands on blocks still warm in the cache.  Taking a block
// reads only the stack, never the block, and the blocks next in line are
// loaded ahead; a slab's blocks never handed out are not touched until they
// are, so an unused slab costs no memory.  Any other size (a subclass) comes
// from the general allocator.  Sanitizer builds use the general allocator
// for every size, so that use-after-free stays visible.
//
// The registry costs nothing in a pooled block (the message alone, rounded
// up to 16 bytes): the blocks handed out and not on the free stack are the
// live ones.  A message from the general allocator has a header in front,
// which links it into the list of such messages.  live() finds the pooled
// messages by walking the slabs and orders all it finds by message id: ids
// are given in creation order, as each message is constructed right after
// its allocation.  Deleting a message therefore writes only the free stack,
// never a neighbour in a list.
//
// Contract: allocate() hands out memory for one message (16-byte aligned);
// release() takes back exactly what allocate() handed out, with the same
// size.  live() lists what is allocated and not released, in allocation
// order.
#ifndef ZORVIN_KIT_MESSAGEPOOL_H_
#define ZORVIN_KIT_MESSAGEPOOL_H_

#include <cstddef>
#include <vector>

namespace kit {

class Message;

class MessagePool {
 public:
  static void* allocate(size_t size);
  static void release(void* p, size_t size) noexcept;
  // The messages allocated and not released, oldest first; with a filter,
  // only those for which it holds.
  using Filter = bool (*)(const Message&);
  static std::vector<Message*> live(Filter keep = nullptr);
};

}  // namespace kit

#endif  // ZORVIN_KIT_MESSAGEPOOL_H_
