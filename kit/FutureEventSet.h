// FutureEventSet: the scheduled messages, taken out in the total order
// (arrival time, message priority, insertion sequence number).  Sequence
// numbers are unique, so the order is total: which message leaves next
// depends only on the keys, never on how the set is laid out inside.
//
// Layout: a cost per event that does not grow with the number of pending
// events.  Only the events of the near future are kept ordered, in a small
// heap of records that carry the three keys, the message and its arrival
// module (ordering never reads a message; kit/EventHeap.h).  The rest lie unsorted
// in rungs: a rung is a ring of buckets of equal width in time, and a tail
// for what lies beyond its ring.  The first rung spans the whole set; when
// the heap runs dry the next non-empty bucket of the finest rung is heaped,
// or, when it holds more than kSplitAbove records (a burst: the model's
// clocks tick together), spread over a finer rung of its own.  A rung whose
// ring is used up is replaced by a rung spread from its tail.  A new rung's
// width follows the times it receives, about kBucketTarget records a
// bucket.  An insert is an append to a bucket in the usual case, a push on
// the small heap for the nearest future.
//
// Exactness: in every rung a record's place is one monotone function of its
// time, q = (t - base) * scale: the places below heapLimit are the part of
// the rung already taken (they belong to the finer rungs or the heap), bucket
// k holds k <= q < k + 1, the tail the rest.  Since q never decreases as t
// grows, every record of the heap comes before every record of the finest
// rung's buckets, a bucket's before the next one's and the ring's before
// the tail's, and a finer rung lies inside the bucket of the coarser rung it
// was spread from; equal times always share a place, where the heap orders
// them by priority and sequence.  Times that cannot be spread (one time, or
// none finite) and small sets stay in the heap, which is spread again only
// once it has doubled: the worst case is a plain heap.
//
// Removal leaves a tombstone: each record has a handle, the message holds it
// while scheduled, and removing the message marks the handle cancelled in a
// table of flags.  A cancelled record is dropped, never read through, when
// it reaches the top of the heap or is moved; when tombstones outnumber the
// scheduled messages every part is swept.  The message may be deleted
// meanwhile.
//
// Costs, n records: insert O(1) (O(log h) into the heap of h records, h
// about kBucketTarget, plus one step per rung, rarely more than three);
// pop amortised O(1) + O(log h); remove O(1), plus an O(n) sweep after
// every n/2 removals at most; peek O(1) after a pop's settling; size and
// empty O(1).  Memory: one 32-byte record per record, one byte per handle,
// the rungs' bucket headers.
#ifndef ZORVIN_KIT_FUTUREEVENTSET_H_
#define ZORVIN_KIT_FUTUREEVENTSET_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "kit/EventHeap.h"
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
  // The first message, nullptr when empty.  Not const: it may move the next
  // bucket into the heap and drop tombstones on top.
  Message* peek() {
    settleTop();
    return heap_.empty() ? nullptr : heap_.top().msg;
  }
  // The first message's arrival time; the set must not be empty.
  SimTime peekTime() {
    settleTop();
    return heap_.top().time;
  }
  // Removes and returns the first message; nullptr when empty.
  Message* pop() {
    SimTime time;
    return pop(time);
  }
  // The same, and `time` set to its arrival time, read from the set's own
  // record (the message itself may still be on its way into the cache).
  Message* pop(SimTime& time);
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

  // Records per bucket that a new rung aims at: 32 records are 1 KiB, a
  // heap that stays in the first-level cache while it is taken.
  static constexpr size_t kBucketTarget = 32;

 private:
  // Loading ahead starts here: below it the next events' messages and
  // modules are in the caches, and at 20 nodes the prefetches only added
  // instructions (without them the event loop went back to its former
  // instruction and branch-miss counts).
  static constexpr int kLarge = 1024;
  // A bucket with more records is spread over a finer rung: a burst (the
  // model's clocks tick together) heaped whole would make the heap deep.
  static constexpr size_t kSplitAbove = 4 * kBucketTarget;
  // A heap larger than this is spread over a rung.  Below 2,048 records a
  // heap is cheaper than rungs: with this bound the 20- and 100-node runs
  // came back below their instruction counts from before the rungs.
  static constexpr size_t kSpillAbove = 64 * kBucketTarget;
  // Finer rungs than this are not made (times a few ulps apart).
  static constexpr size_t kMaxRungs = 12;

  using Record = EventRecord;
  static bool before(const Record& a, const Record& b) { return EventRecord::before(a, b); }
  using Records = std::vector<Record>;
  // A tail may grow to most of the set (everything scheduled beyond the
  // ring): kept in blocks, so that spreading it frees it as it goes instead
  // of holding every record twice at the peak.
  using Tail = std::deque<Record>;

  struct Rung {
    double base = 0;
    double scale = 0;
    // Places below heapLimit are taken (current + 1); below ringLimit (the
    // number of buckets in use) they go to bucket (size_t)place.
    double heapLimit = 0;
    double ringLimit = 0;
    size_t current = 0;  // the bucket taken last
    size_t used = 0;
    std::vector<Records> buckets;  // only the first `used` in use
    Tail tail;
    double place(SimTime t) const { return (t - base) * scale; }
  };

  // Drops tombstones on top and refills the heap from the rungs until the
  // top is a scheduled message or the set is empty.
  void settleTop() {
    heap_.settle();
    if (tombstones_ != 0) dropTombstonesOnTop();
    if (heap_.empty() && scheduled_ != 0) refill();
  }
  void dropTombstonesOnTop();
  void refill();
  // Moves the records of `from` (not the heap) into the empty heap, or over
  // a finer rung when they are many.
  template <class C>
  void take(C& from);
  void spillHeap();
  // Spreads `from` (not the heap; left empty) over a new finest rung and
  // heaps its first bucket; false, with nothing moved, when the records are
  // too few or their times cannot be spread.
  template <class C>
  bool pushRung(C& from);
  // The base and bucket width of a rung of `ring` buckets for `from`; a
  // width of 0 when the times cannot be spread.
  template <class C>
  static double bucketWidth(const C& from, size_t ring, double& base);
  bool live(const Record& r) const { return cancelled_[r.handle] == 0; }
  // Whether r is a tombstone; if so its handle is released.
  bool dropIfTombstone(const Record& r);
  // Drops the tombstones of v, releasing their handles.
  template <class C>
  void sweep(C& v);
  void sweepAll();
  // Calls f on every record held outside the heap.
  template <class F>
  void forEachOutsideHeap(F f) const;
  void prefetchNext() const;
  uint32_t newHandle();
  void releaseHandle(uint32_t h) { freeHandles_.push_back(h); }

  EventHeap heap_;
  // rungs_[0 .. depth_) are in use, coarsest first; the others keep their
  // memory for reuse.
  std::vector<Rung> rungs_;
  size_t depth_ = 0;
  Records scratch_;
  size_t spillAt_ = kSpillAbove;
  std::vector<uint8_t> cancelled_;     // by handle: 1 for a tombstone
  std::vector<uint32_t> freeHandles_;  // reused last-in first-out
  int scheduled_ = 0;
  size_t tombstones_ = 0;
  uint64_t nextSeq_ = 0;
};

}  // namespace kit

#endif  // ZORVIN_KIT_FUTUREEVENTSET_H_
