#include "kit/FutureEventSet.h"

namespace kit {

uint32_t FutureEventSet::newHandle() {
  if (!freeHandles_.empty()) {
    uint32_t h = freeHandles_.back();
    freeHandles_.pop_back();
    return h;
  }
  slotOf_.push_back(0);
  return static_cast<uint32_t>(slotOf_.size() - 1);
}

void FutureEventSet::releaseHandle(Message* msg) {
  freeHandles_.push_back(msg->fesHandle_);
  msg->fesHandle_ = Message::kUnscheduled;
}

void FutureEventSet::insert(Message* msg, SimTime t) {
  msg->arrivalTime_ = t;
  msg->fesHandle_ = newHandle();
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
  refillRoot();
  if (heap_.empty()) return nullptr;
  Message* top = heap_[0].msg;
  releaseHandle(top);
  if (heap_.size() == 1) {
    heap_.pop_back();
  } else {
    rootVacant_ = true;
    // The least child is the next event unless the handler of this one
    // schedules an earlier one: start loading its message now.
    const size_t end = heap_.size() < kArity + 1 ? heap_.size() : kArity + 1;
    size_t best = 1;
    for (size_t c = 2; c < end; ++c) {
      if (before(heap_[c], heap_[best])) best = c;
    }
    __builtin_prefetch(heap_[best].msg);
    __builtin_prefetch(heap_[best].target);
  }
  return top;
}

void FutureEventSet::refillVacantRoot() {
  rootVacant_ = false;
  const Record last = heap_.back();
  heap_.pop_back();
  siftDown(0, last);
}

void FutureEventSet::remove(Message* msg) {
  refillRoot();
  const size_t i = slotOf_[msg->fesHandle_];
  releaseHandle(msg);
  const Record last = heap_.back();
  heap_.pop_back();
  if (i == heap_.size()) return;  // it was the last record
  if (i > 0 && before(last, heap_[parent(i)])) {
    siftUp(i, last);
  } else {
    siftDown(i, last);
  }
}

void FutureEventSet::clear() {
  refillRoot();
  // Detach everything first: a message's destructor must not touch the heap.
  std::vector<Record> records;
  records.swap(heap_);
  for (Record& r : records) r.msg->fesHandle_ = Message::kUnscheduled;
  std::vector<uint32_t>().swap(slotOf_);
  std::vector<uint32_t>().swap(freeHandles_);
  for (Record& r : records) delete r.msg;
}

void FutureEventSet::siftUp(size_t i, const Record& r) {
  while (i > 0) {
    const size_t p = parent(i);
    if (!before(r, heap_[p])) break;
    place(i, heap_[p]);
    i = p;
  }
  place(i, r);
}

void FutureEventSet::siftDown(size_t i, const Record& r) {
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
    place(i, heap_[best]);
    i = best;
  }
  place(i, r);
}

}  // namespace kit
