// MessagePool: the memory of every message made with new, and the registry
// of those that are alive.
//
// Messages are made and deleted at a high rate.  Blocks of exactly
// sizeof(Message) come from slabs and go back to a free list, last freed
// first; any other size (a subclass) comes from the general allocator.
// Sanitizer builds use the general allocator for every size, so that
// use-after-free stays visible.
//
// Every block carries its allocation serial (0 once freed), behind the
// message in a pooled block and in front of it otherwise, so the registry
// costs nothing per message beyond that word: live() finds the pooled
// messages by walking the slabs and the others on a list of their own.  Deleting a message therefore writes
// only its own block, never its neighbours in a list.
//
// Contract: allocate() hands out memory for one message (16-byte aligned)
// and gives it the next serial; release() takes back exactly what
// allocate() handed out, with the same size.  live() lists what is
// allocated and not released, in allocation order.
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
  // The messages allocated and not released, oldest first.
  static std::vector<Message*> live();
};

}  // namespace kit

#endif  // ZORVIN_KIT_MESSAGEPOOL_H_
