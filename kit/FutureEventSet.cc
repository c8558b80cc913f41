#include "kit/FutureEventSet.h"

#include "kit/Module.h"

namespace kit {

uint32_t FutureEventSet::newHandle() {
  if (!freeHandles_.empty()) {
    const uint32_t h = freeHandles_.back();
    freeHandles_.pop_back();
    return h;
  }
  cancelled_.push_back(false);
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
  if (rootVacant_) {
    // The least child is the next event unless the handler of this one
    // schedules an earlier one: start loading its message and module now.
    const size_t end = heap_.size() < kArity + 1 ? heap_.size() : kArity + 1;
    size_t best = 1;
    for (size_t c = 2; c < end; ++c) {
      if (before(heap_[c], heap_[best])) best = c;
    }
    __builtin_prefetch(heap_[best].msg);
    prefetchForDispatch(static_cast<const Module*>(heap_[best].target));
  }
  return top;
}

void FutureEventSet::remove(Message* msg) {
  cancelled_[msg->fesHandle_] = true;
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
  std::vector<bool>().swap(cancelled_);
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

void FutureEventSet::refillRoot() {
  if (!rootVacant_) return;
  rootVacant_ = false;
  const Record last = heap_.back();
  heap_.pop_back();
  siftDown(0, last);
}

void FutureEventSet::settleTop() {
  for (;;) {
    refillRoot();
    if (heap_.empty() || !cancelled_[heap_[0].handle]) return;
    cancelled_[heap_[0].handle] = false;
    releaseHandle(heap_[0].handle);
    --tombstones_;
    vacateRoot();
  }
}

void FutureEventSet::rebuildWithoutTombstones() {
  refillRoot();
  size_t kept = 0;
  for (const Record& r : heap_) {
    if (cancelled_[r.handle]) {
      cancelled_[r.handle] = false;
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
  while (i > 0) {
    const size_t p = parent(i);
    if (!before(r, heap_[p])) break;
    heap_[i] = heap_[p];
    i = p;
  }
  heap_[i] = r;
}

void FutureEventSet::siftDown(size_t i, const Record r) {
  const size_t n = heap_.size();
  for (;;) {
    const size_t first = kArity * i + 1;
    if (first >= n) break;
    const size_t end = first + kArity < n ? first + kArity : n;
    size_t best = first;
    for (size_t c = first + 1; c < end; ++c) {
      if (before(heap_[c], heap_[best])) best = c;
    }
    if (!before(heap_[best], r)) break;
    heap_[i] = heap_[best];
    i = best;
  }
  heap_[i] = r;
}

}  // namespace kit
