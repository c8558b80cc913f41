// FutureEventSet: the scheduled messages, taken out in the total order
// (arrival time, message priority, insertion sequence number).  Sequence
// numbers are unique, so the order is total: which message leaves next
// depends only on the keys, never on how the set is laid out inside.
//
// Layout: a cost per event that does not grow with the number of pending
// events.  Only the events of the near future are kept ordered, in a small
// binary heap of records that carry the three keys, the message and its
// arrival module (ordering never reads a message).  The rest lie unsorted in
// a ring of buckets of equal width in time, and what lies beyond the ring in
// one overflow list.  When the heap runs dry the next non-empty bucket is
// heaped; when the ring is used up, the overflow list is spread over a new
// ring whose width follows the times it holds, about kBucketTarget records
// a bucket.  An insert is an append to a bucket in the usual case, a push on
// the small heap for the near future.
//
// Exactness: a record's place is decided by one monotone function of its
// time, q = (t - base) * scale: the heap holds q < heapLimit, bucket k holds
// k <= q < k + 1, the overflow list the rest.  Since q never decreases as t
// grows, every record of the heap comes before every record of a bucket,
// and a bucket's before the next one's, whatever the rounding of q; equal
// times always share a place, where the heap orders them by priority and
// sequence.  When the times cannot be spread (one time, or none finite), or
// the set is small, everything goes to the heap ("heap only") until it
// empties or grows large.  The worst case is therefore a plain binary heap.
//
// Removal leaves a tombstone: each record has a handle, the message holds it
// while scheduled, and removing the message marks the handle cancelled in a
// table of flags.  A cancelled record is dropped, never read through, when
// it reaches the top of the heap or is moved; when tombstones outnumber the
// scheduled messages every part is swept.  The message may be deleted
// meanwhile.
//
// Costs, n records: insert O(1) (O(log h) into the heap of h records, h
// about kBucketTarget); pop amortised O(1) + O(log h); remove O(1), plus an
// O(n) sweep after every n/2 removals at most; peek O(1) after a pop's
// settling; size and empty O(1).  Memory: one 40-byte record per record,
// one byte per handle, the ring's bucket headers.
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
  // The first message, nullptr when empty.  Not const: it may move the next
  // bucket into the heap and drop tombstones on top.
  Message* peek() {
    settleTop();
    return heap_.empty() ? nullptr : heap_[0].msg;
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
  bool large() const { return scheduled_ >= kLarge; }
  // The first k scheduled messages in order, the set untouched (for a
  // display of what comes next; O(n log k)).
  std::vector<const Message*> firstEvents(size_t k) const;
  // Deletes every message still scheduled.
  void clear();

  // Records per bucket that a new ring aims at.
  static constexpr size_t kBucketTarget = 32;

 private:
  static constexpr int kLarge = 1024;
  // A heap-only set larger than this is spread over a ring.
  static constexpr size_t kHeapOnlyLimit = 8 * kBucketTarget;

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
  struct Later {
    bool operator()(const Record& a, const Record& b) const { return before(b, a); }
  };

  double place(SimTime t) const { return (t - base_) * scale_; }
  void push(const Record& r);
  void popTop();
  // Drops tombstones on top and refills the heap from the ring or the
  // overflow list until the top is a scheduled message or the set is empty.
  void settleTop() {
    if (tombstones_ != 0) dropTombstonesOnTop();
    if (heap_.empty() && scheduled_ != 0) refill();
  }
  void dropTombstonesOnTop();
  void refill();
  // Moves bucket k into the heap, which must be empty.
  void takeBucket(size_t k);
  // Spreads the overflow list (and the heap, when heap-only) over a new ring.
  void spread();
  // Sets the base of a new ring of `ring` buckets from the overflow list
  // and returns the width of a bucket (0 when the times cannot be spread).
  double bucketWidth(size_t ring);
  void enterHeapOnly();
  bool live(const Record& r) const { return cancelled_[r.handle] == 0; }
  // Drops the tombstones of v, releasing their handles.
  void sweep(std::vector<Record>& v);
  void sweepAll();
  void prefetchNext() const;
  uint32_t newHandle();
  void releaseHandle(uint32_t h) { freeHandles_.push_back(h); }

  std::vector<Record> heap_;  // a binary min-heap by before()
  std::vector<std::vector<Record>> buckets_;  // the ring; only the first used_ count
  std::vector<Record> overflow_;
  double base_ = 0;
  double scale_ = 0;
  // Places below heapLimit_ go to the heap; below ringLimit_ to bucket
  // (size_t)place.  current_ is the bucket last moved into the heap.
  double heapLimit_ = 0;
  double ringLimit_ = 0;
  size_t current_ = 0;
  size_t used_ = 0;
  bool heapOnly_ = true;
  size_t heapOnlyLimit_ = kHeapOnlyLimit;
  std::vector<uint8_t> cancelled_;     // by handle: 1 for a tombstone
  std::vector<uint32_t> freeHandles_;  // reused last-in first-out
  int scheduled_ = 0;
  size_t tombstones_ = 0;
  uint64_t nextSeq_ = 0;
};

}  // namespace kit

#endif  // ZORVIN_KIT_FUTUREEVENTSET_H_
