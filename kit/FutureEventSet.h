// FutureEventSet: the scheduled messages, taken out in the total order
// (arrival time, message priority, insertion sequence number).  Sequence
// numbers are unique, so the order is total: which message leaves next
// depends only on the keys, never on how the set is laid out inside.
//
// Layout: a 4-ary min-heap of records that carry the three keys and the
// message pointer, so ordering never reads a message.  A scheduled message
// holds a handle; a side table maps each handle to its record's slot and is
// kept up to date on every move.  A move therefore writes one word of that
// compact table, never the (usually cold) message.
//
// pop() leaves the root vacant instead of refilling it at once: the next
// insert is placed there and sifted down, which costs nothing when it is the
// next event (a send without delay), and at most the refill it replaces
// otherwise.  Any other operation refills the root first.
//
// Costs, n messages scheduled: insert, pop and remove O(log n); peek O(1)
// after a refill of O(log n); size and empty O(1).  Memory: one 32-byte
// record per scheduled message and one 4-byte table entry per handle (at
// most the largest number ever scheduled at once).
#ifndef ZORVIN_KIT_FUTUREEVENTSET_H_
#define ZORVIN_KIT_FUTUREEVENTSET_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kit/Message.h"
#include "kit/SimTime.h"

namespace kit {

class FutureEventSet {
 public:
  FutureEventSet() = default;
  FutureEventSet(const FutureEventSet&) = delete;
  FutureEventSet& operator=(const FutureEventSet&) = delete;

  // msg must not be scheduled.  Sets its arrival time.
  void insert(Message* msg, SimTime t);
  // The first message, nullptr when empty.  Not const: it may refill the
  // root that the last pop() left vacant.
  Message* peek() {
    refillRoot();
    return heap_.empty() ? nullptr : heap_[0].msg;
  }
  // The first message's arrival time; the set must not be empty.
  SimTime peekTime() {
    refillRoot();
    return heap_[0].time;
  }
  // Removes and returns the first message; nullptr when empty.
  Message* pop();
  // Removes msg; it must be scheduled here.
  void remove(Message* msg);
  bool empty() const { return size() == 0; }
  int size() const { return static_cast<int>(heap_.size()) - (rootVacant_ ? 1 : 0); }
  // Deletes every message still scheduled.
  void clear();

 private:
  static constexpr size_t kArity = 4;

  struct Record {
    SimTime time;
    int priority;
    uint32_t handle;
    uint64_t seq;
    Message* msg;
    const void* target;  // the message's arrival module, a hint for prefetching
  };
  static bool before(const Record& a, const Record& b) {
    if (a.time != b.time) return a.time < b.time;
    if (a.priority != b.priority) return a.priority < b.priority;
    return a.seq < b.seq;
  }
  static size_t parent(size_t i) { return (i - 1) / kArity; }

  void place(size_t i, const Record& r) {
    heap_[i] = r;
    slotOf_[r.handle] = static_cast<uint32_t>(i);
  }
  // Both take the record to settle and the free slot to start from.
  void siftUp(size_t i, const Record& r);
  void siftDown(size_t i, const Record& r);
  void refillRoot() {
    if (rootVacant_) refillVacantRoot();
  }
  void refillVacantRoot();
  uint32_t newHandle();
  void releaseHandle(Message* msg);

  std::vector<Record> heap_;  // heap_[0] is meaningless while rootVacant_
  bool rootVacant_ = false;   // only ever with at least one record after it
  std::vector<uint32_t> slotOf_;       // handle -> slot in heap_
  std::vector<uint32_t> freeHandles_;  // released handles, reused last-in first-out
  uint64_t nextSeq_ = 0;
};

}  // namespace kit

#endif  // ZORVIN_KIT_FUTUREEVENTSET_H_
