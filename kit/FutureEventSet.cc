#include "kit/FutureEventSet.h"

namespace kit {

void FutureEventSet::insert(Message* msg, SimTime t) {
  msg->arrivalTime_ = t;
  heap_.push_back(Record{t, msg->priority_, nextSeq_++, msg});
  size_t i = heap_.size() - 1;
  msg->heapIndex_ = static_cast<int>(i);
  siftUp(i);
}

Message* FutureEventSet::pop() {
  if (heap_.empty()) return nullptr;
  Message* top = heap_[0].msg;
  top->heapIndex_ = -1;
  Record last = heap_.back();
  heap_.pop_back();
  if (!heap_.empty()) {
    place(0, last);
    siftDown(0);
  }
  return top;
}

void FutureEventSet::remove(Message* msg) {
  size_t i = static_cast<size_t>(msg->heapIndex_);
  msg->heapIndex_ = -1;
  Record last = heap_.back();
  heap_.pop_back();
  if (i == heap_.size()) return;  // it was the last record
  place(i, last);
  if (i > 0 && before(heap_[i], heap_[(i - 1) / 2])) {
    siftUp(i);
  } else {
    siftDown(i);
  }
}

void FutureEventSet::clear() {
  // Detach everything first: a message's destructor must not touch the heap.
  std::vector<Record> records;
  records.swap(heap_);
  for (Record& r : records) r.msg->heapIndex_ = -1;
  for (Record& r : records) delete r.msg;
}

void FutureEventSet::siftUp(size_t i) {
  Record r = heap_[i];
  while (i > 0) {
    size_t parent = (i - 1) / 2;
    if (!before(r, heap_[parent])) break;
    place(i, heap_[parent]);
    i = parent;
  }
  place(i, r);
}

void FutureEventSet::siftDown(size_t i) {
  Record r = heap_[i];
  size_t n = heap_.size();
  for (;;) {
    size_t child = 2 * i + 1;
    if (child >= n) break;
    if (child + 1 < n && before(heap_[child + 1], heap_[child])) ++child;
    if (!before(heap_[child], r)) break;
    place(i, heap_[child]);
    i = child;
  }
  place(i, r);
}

}  // namespace kit
