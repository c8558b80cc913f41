// EventHeap: the near future of the event set (kit/FutureEventSet.h), the
// few records it keeps ordered, in a 4-ary min-heap.
//
// A record carries the keys of the total order (time, priority, insertion
// sequence), so ordering never reads a message; sequences are unique, so
// no two records tie.  Four children a node halve the depth of a binary
// heap, and the least of a group of four is found without a branch that
// depends on the data, which is the cheaper trade on the small heaps the
// event set keeps.
//
// The root may be vacant: popTop() leaves it so, and the next push settles
// there, which costs nothing for a send without delay (it comes before
// everything left).  settle() fills a vacant root from the last record;
// every read of the top, and every operation on the whole heap, needs the
// heap settled.  The storage holds the records, then kArity sentinels that
// come after any record, so that a group of children is always whole.
#ifndef ZORVIN_KIT_EVENTHEAP_H_
#define ZORVIN_KIT_EVENTHEAP_H_

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "kit/SimTime.h"

namespace kit {

class Message;

struct EventRecord {
  SimTime time;
  int priority;
  uint32_t handle;  // the event set's tombstone handle
  uint64_t seq;
  Message* msg;

  static bool before(const EventRecord& a, const EventRecord& b) {
    if (a.time != b.time) return a.time < b.time;
    if (a.priority != b.priority) return a.priority < b.priority;
    return a.seq < b.seq;
  }
};
// Two records a cache line.  At 40 bytes (with the arrival module kept in
// the record) a 10,000-node run peaked at 72.2 MB and a 100,000-node run at
// 593.6 MB; at 32 bytes, 68.4 and 572.9 MB, the output unchanged.
static_assert(sizeof(EventRecord) == 32, "an event record is half a cache line");

class EventHeap {
 public:
  EventHeap();

  // Records held; a vacant root does not count.
  size_t size() const { return n_ - (vacant_ ? 1 : 0); }
  bool empty() const { return n_ == 0; }
  // The first record; the heap settled and not empty.
  const EventRecord& top() const { return data_[0]; }

  void push(const EventRecord& r) {
    if (vacant_) {
      vacant_ = false;
      settleFromVacantRoot(r);
    } else {
      appendUnordered(r);
      siftUp(n_ - 1, r);
    }
  }
  // Takes the top record out (settled, not empty), leaving the root vacant
  // unless it was the last record.
  void popTop() {
    if (n_ == 1) {
      takeLast();
    } else {
      vacant_ = true;
    }
  }
  void settle() {
    if (vacant_) fillVacancy();
  }
  // The record that comes first after a popTop(), unless an earlier one is
  // pushed meanwhile: the least child of the vacant root; nullptr when the
  // root is not vacant.
  const EventRecord* likelyNext() const { return vacant_ ? &data_[leastChild(1)] : nullptr; }

  // The whole heap at once (each settles first).
  // Appends without ordering; heapify() must follow before any other call.
  void appendUnordered(const EventRecord& r) {
    data_[n_] = r;
    data_.push_back(sentinel());
    ++n_;
  }
  void heapify();
  template <class It>
  void assign(It first, It last) {
    data_.assign(first, last);
    n_ = data_.size();
    vacant_ = false;
    data_.resize(n_ + kArity, sentinel());
    heapify();
  }
  // Moves every record to the end of `out`, leaving the heap empty.
  void moveTo(std::vector<EventRecord>& out);
  // Drops the records for which drop(r) holds, and orders the rest.
  template <class Drop>
  void eraseIf(Drop drop) {
    settle();
    size_t kept = 0;
    for (size_t i = 0; i < n_; ++i) {
      if (!drop(data_[i])) data_[kept++] = data_[i];
    }
    truncate(kept);
    heapify();
  }
  // Calls f on every record, in no particular order.
  template <class F>
  void forEach(F f) const {
    for (size_t i = vacant_ ? 1 : 0; i < n_; ++i) f(data_[i]);
  }
  // Empties the heap; storage beyond keepUpTo records is given back.
  void clear(size_t keepUpTo);

 private:
  // Four children a node: a group is 128 bytes, two cache lines, and the
  // depth half a binary heap's; the least of four takes two branch-free
  // rounds (leastChild).  Not measured against other arities here.
  static constexpr size_t kArity = 4;
  static size_t parent(size_t i) { return (i - 1) / kArity; }
  // Comes after every record, also one at infinite time.
  static EventRecord sentinel() {
    return EventRecord{std::numeric_limits<SimTime>::infinity(), std::numeric_limits<int>::max(), 0,
                       std::numeric_limits<uint64_t>::max(), nullptr};
  }

  // The least of the (whole) group of four children from first on.
  size_t leastChild(size_t first) const;
  void siftUp(size_t i, EventRecord r);
  void siftDown(size_t i, EventRecord r);
  // Fills the vacant root's place with r.
  void settleFromVacantRoot(EventRecord r);
  void fillVacancy();
  EventRecord takeLast() {
    const EventRecord last = data_[n_ - 1];
    data_[n_ - 1] = sentinel();
    data_.pop_back();
    --n_;
    return last;
  }
  void truncate(size_t n);

  // n_ records (the root meaningless while vacant_, which is only ever set
  // with at least one record after it), then kArity sentinels.
  std::vector<EventRecord> data_;
  size_t n_ = 0;
  bool vacant_ = false;
};

}  // namespace kit

#endif  // ZORVIN_KIT_EVENTHEAP_H_
