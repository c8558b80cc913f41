// FutureEventSet: the scheduled messages, taken out in the total order
// (arrival time, message priority, insertion sequence number).  Sequence
// numbers are unique, so the order is total: which message leaves next
// depends only on the keys, never on how the set is laid out inside.
//
// Layout: a 4-ary min-heap of records that carry the three keys, the message
// and its arrival module, so ordering never reads a message.  Nothing but
// the records moves: no message or side table is written per level.  Four
// sentinel records that never come first follow the last one, so every
// group of children is full and the least of a group is found without
// jumps that depend on the data.
//
// Removal leaves a tombstone: each record has a handle, the message holds it
// while scheduled, and removing the message marks the handle cancelled in a
// table of flags.  A cancelled record is dropped, never read through, when it
// reaches the top; when tombstones outnumber the scheduled messages the heap
// is rebuilt without them.  The message may be deleted meanwhile.
//
// pop() leaves the root vacant instead of refilling it at once: the next
// insert is placed there and sifted down, which costs nothing when it is the
// next event (a send without delay), and at most the refill it replaces
// otherwise.  Any other operation refills the root first.  In a large set
// pop() also starts loading the message and module of the likely next
// event, the least child of the root, while the current one is handled.
//
// Costs, n records (scheduled messages and tombstones): insert and pop
// O(log n); remove O(1), plus an O(n) rebuild after every n/2 removals at
// most; peek O(1) after a refill of O(log n); size and empty O(1).  Memory:
// one 40-byte record per record, one byte per handle (at most the largest
// number of records ever held at once).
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
  FutureEventSet();
  FutureEventSet(const FutureEventSet&) = delete;
  FutureEventSet& operator=(const FutureEventSet&) = delete;

  // msg must not be scheduled.  Sets its arrival time.
  void insert(Message* msg, SimTime t);
  // The first message, nullptr when empty.  Not const: it may refill the
  // root and drop tombstones on top.
  Message* peek() {
    settleTop();
    return n_ == 0 ? nullptr : heap_[0].msg;
  }
  // The first message's arrival time; the set must not be empty.
  SimTime peekTime() {
    settleTop();
    return heap_[0].time;
  }
  // Removes and returns the first message; nullptr when empty.
  Message* pop();
  // Removes msg; it must be scheduled here.
  void remove(Message* msg);
  // Scheduled messages (tombstones do not count).
  int size() const { return scheduled_; }
  bool empty() const { return scheduled_ == 0; }
  // Whether the set is so large that the messages and modules of the next
  // events are likely out of the caches, so that loading them ahead pays.
  bool large() const { return n_ >= kLarge; }
  // Deletes every message still scheduled.
  void clear();

 private:
  static constexpr size_t kArity = 4;
  static constexpr size_t kLarge = 1024;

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
  // Comes after every record, also one at infinite time.
  static Record sentinel();

  // Both take the record to settle (a copy: it may be the one at i) and the
  // slot to start from.
  void siftUp(size_t i, Record r);
  void siftDown(size_t i, Record r);
  // Fills the vacant root's place with r; the root must be vacant.
  void settleFromVacantRoot(Record r);
  // The least of the four records from first on (a full group).
  size_t leastChild(size_t first) const;
  void refillRoot() {
    if (rootVacant_) refillVacantRoot();
  }
  void refillVacantRoot();
  // Refills the root and drops tombstones until the top is a scheduled
  // message or the heap is empty.
  void settleTop() {
    refillRoot();
    if (tombstones_ != 0) dropTombstonesOnTop();
  }
  void dropTombstonesOnTop();
  void vacateRoot();
  // Appends r after the last record and restores the sentinels.
  void append(const Record& r);
  // Removes and returns the last record, restoring the sentinels.
  Record takeLast();
  void prefetchLikelyNext() const;
  void rebuildWithoutTombstones();
  uint32_t newHandle();
  void releaseHandle(uint32_t h) { freeHandles_.push_back(h); }

  // n_ records, then kArity sentinels; heap_[0] is meaningless while
  // rootVacant_, which is only ever set with at least one record after it.
  std::vector<Record> heap_;
  size_t n_ = 0;
  bool rootVacant_ = false;
  std::vector<uint8_t> cancelled_;     // by handle: 1 for a tombstone
  std::vector<uint32_t> freeHandles_;  // reused last-in first-out
  int scheduled_ = 0;
  size_t tombstones_ = 0;
  uint64_t nextSeq_ = 0;
};

}  // namespace kit

#endif  // ZORVIN_KIT_FUTUREEVENTSET_H_
