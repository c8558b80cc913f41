#include "kit/FutureEventSet.h"

#include <cstdint>
#include <limits>

#include "kit/Module.h"

namespace kit {

FutureEventSet::Record FutureEventSet::sentinel() {
  return Record{std::numeric_limits<SimTime>::infinity(), std::numeric_limits<int>::max(), 0,
                std::numeric_limits<uint64_t>::max(), nullptr, nullptr};
}

FutureEventSet::FutureEventSet() : heap_(kArity, sentinel()) {}

uint32_t FutureEventSet::newHandle() {
  if (!freeHandles_.empty()) {
    const uint32_t h = freeHandles_.back();
    freeHandles_.pop_back();
    return h;
  }
  cancelled_.push_back(0);
  return static_cast<uint32_t>(cancelled_.size() - 1);
}

void FutureEventSet::insert(Message* msg, SimTime t) {
  msg->arrivalTime_ = t;
  msg->fesHandle_ = newHandle();
  ++scheduled_;
  const Record r{t, msg->priority_, msg->fesHandle_, nextSeq_++, msg, msg->arrivalModule_};
  if (rootVacant_) {
    rootVacant_ = false;
    settleFromVacantRoot(r);
  } else {
    append(r);
    siftUp(n_ - 1, r);
  }
}

void FutureEventSet::append(const Record& r) {
  heap_[n_] = r;
  heap_.push_back(sentinel());
  ++n_;
}

FutureEventSet::Record FutureEventSet::takeLast() {
  const Record last = heap_[n_ - 1];
  heap_[n_ - 1] = sentinel();
  heap_.pop_back();
  --n_;
  return last;
}

Message* FutureEventSet::pop() {
  settleTop();
  if (n_ == 0) return nullptr;
  Message* top = heap_[0].msg;
  releaseHandle(heap_[0].handle);
  top->fesHandle_ = Message::kUnscheduled;
  --scheduled_;
  vacateRoot();
  if (large()) prefetchLikelyNext();
  return top;
}

void FutureEventSet::prefetchLikelyNext() const {
  // The least child of the vacant root is the next event unless the handler
  // of this one schedules an earlier one.
  size_t best = 1;
  for (size_t c = 2; c <= kArity; ++c) {
    if (before(heap_[c], heap_[best])) best = c;
  }
  __builtin_prefetch(heap_[best].msg);
  prefetchForDispatch(static_cast<const Module*>(heap_[best].target));
}

void FutureEventSet::remove(Message* msg) {
  cancelled_[msg->fesHandle_] = 1;
  msg->fesHandle_ = Message::kUnscheduled;
  --scheduled_;
  ++tombstones_;
  if (tombstones_ > 64 && tombstones_ > static_cast<size_t>(scheduled_)) rebuildWithoutTombstones();
}

void FutureEventSet::clear() {
  refillRoot();
  // Detach everything first: a message's destructor must not touch the set.
  std::vector<Message*> doomed;
  for (size_t i = 0; i < n_; ++i) {
    const Record& r = heap_[i];
    if (cancelled_[r.handle]) continue;  // its message may be gone
    r.msg->fesHandle_ = Message::kUnscheduled;
    doomed.push_back(r.msg);
  }
  std::vector<Record>(kArity, sentinel()).swap(heap_);
  n_ = 0;
  std::vector<uint8_t>().swap(cancelled_);
  std::vector<uint32_t>().swap(freeHandles_);
  scheduled_ = 0;
  tombstones_ = 0;
  for (Message* m : doomed) delete m;
}

void FutureEventSet::vacateRoot() {
  if (n_ == 1) {
    takeLast();
  } else {
    rootVacant_ = true;
  }
}

void FutureEventSet::refillVacantRoot() {
  rootVacant_ = false;
  settleFromVacantRoot(takeLast());
}

void FutureEventSet::dropTombstonesOnTop() {
  while (n_ != 0 && cancelled_[heap_[0].handle]) {
    cancelled_[heap_[0].handle] = 0;
    releaseHandle(heap_[0].handle);
    --tombstones_;
    vacateRoot();
    refillRoot();
  }
}

void FutureEventSet::rebuildWithoutTombstones() {
  refillRoot();
  size_t kept = 0;
  for (size_t i = 0; i < n_; ++i) {
    const Record r = heap_[i];
    if (cancelled_[r.handle]) {
      cancelled_[r.handle] = 0;
      releaseHandle(r.handle);
    } else {
      heap_[kept++] = r;
    }
  }
  heap_.resize(kept);
  heap_.resize(kept + kArity, sentinel());
  n_ = kept;
  tombstones_ = 0;
  // Bottom-up heap construction: the subtrees below i are heaps already.
  if (kept < 2) return;
  for (size_t i = parent(kept - 1) + 1; i-- > 0;) siftDown(i, heap_[i]);
}

void FutureEventSet::siftUp(size_t i, const Record r) {
  Record* const h = heap_.data();
  while (i > 0) {
    const size_t p = parent(i);
    if (!before(r, h[p])) break;
    h[i] = h[p];
    i = p;
  }
  h[i] = r;
}

size_t FutureEventSet::leastChild(size_t first) const {
  // The least of the (full) group in two rounds; keys never tie.  Which one
  // wins is data, unpredictable for a branch predictor: the outcomes pick
  // the index by arithmetic, not by a jump.
  const Record* const h = heap_.data();
  const size_t a = first + before(h[first + 1], h[first]);
  const size_t b = first + 2 + before(h[first + 3], h[first + 2]);
  return a + (b - a) * before(h[b], h[a]);
}

void FutureEventSet::siftDown(size_t i, const Record r) {
  static_assert(kArity == 4, "the group minimum is written for four children");
  Record* const h = heap_.data();
  for (;;) {
    const size_t first = kArity * i + 1;
    if (first >= n_) break;
    const size_t best = leastChild(first);
    if (!before(h[best], r)) break;
    h[i] = h[best];
    i = best;
  }
  h[i] = r;
}

void FutureEventSet::settleFromVacantRoot(const Record r) {
  // A record that comes before the root's children (a send without delay)
  // stays on top.  Any other usually belongs near the leaves, most records
  // being there: the hole goes down the least children without comparing r
  // at every level, and r climbs back the few levels it needs.
  Record* const h = heap_.data();
  if (n_ <= 1 || before(r, h[leastChild(1)])) {
    h[0] = r;
    return;
  }
  size_t i = 0;
  for (;;) {
    const size_t first = kArity * i + 1;
    if (first >= n_) break;
    const size_t best = leastChild(first);
    h[i] = h[best];
    i = best;
  }
  siftUp(i, r);
}

}  // namespace kit
