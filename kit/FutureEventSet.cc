#include "kit/FutureEventSet.h"

#include "kit/Module.h"

namespace kit {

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
    siftDown(0, r);
  } else {
    heap_.emplace_back();
    siftUp(heap_.size() - 1, r);
  }
}

Message* FutureEventSet::pop() {
  settleTop();
  if (heap_.empty()) return nullptr;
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
  const size_t end = heap_.size() < kArity + 1 ? heap_.size() : kArity + 1;
  size_t best = 1;
  for (size_t c = 2; c < end; ++c) {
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
  for (const Record& r : heap_) {
    if (cancelled_[r.handle]) continue;  // its message may be gone
    r.msg->fesHandle_ = Message::kUnscheduled;
    doomed.push_back(r.msg);
  }
  std::vector<Record>().swap(heap_);
  std::vector<uint8_t>().swap(cancelled_);
  std::vector<uint32_t>().swap(freeHandles_);
  scheduled_ = 0;
  tombstones_ = 0;
  for (Message* m : doomed) delete m;
}

void FutureEventSet::vacateRoot() {
  if (heap_.size() == 1) {
    heap_.pop_back();
  } else {
    rootVacant_ = true;
  }
}

void FutureEventSet::refillVacantRoot() {
  rootVacant_ = false;
  const Record last = heap_.back();
  heap_.pop_back();
  siftDown(0, last);
}

void FutureEventSet::dropTombstonesOnTop() {
  while (!heap_.empty() && cancelled_[heap_[0].handle]) {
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
  for (const Record& r : heap_) {
    if (cancelled_[r.handle]) {
      cancelled_[r.handle] = 0;
      releaseHandle(r.handle);
    } else {
      heap_[kept++] = r;
    }
  }
  heap_.resize(kept);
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

void FutureEventSet::siftDown(size_t i, const Record r) {
  Record* const h = heap_.data();
  const size_t n = heap_.size();
  for (;;) {
    const size_t first = kArity * i + 1;
    size_t best;
    if (first + kArity <= n) {
      // A full group: the least of four in two rounds (keys never tie).
      const size_t a = first + before(h[first + 1], h[first]);
      const size_t b = first + 2 + before(h[first + 3], h[first + 2]);
      best = before(h[b], h[a]) ? b : a;
    } else if (first < n) {
      best = first;
      for (size_t c = first + 1; c < n; ++c) {
        if (before(h[c], h[best])) best = c;
      }
    } else {
      break;
    }
    if (!before(h[best], r)) break;
    h[i] = h[best];
    i = best;
  }
  h[i] = r;
}

}  // namespace kit
