#include "kit/FutureEventSet.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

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
  if (heapOnly_) {
    push(r);
    if (heap_.size() > heapOnlyLimit_) spread();
    return;
  }
  const double q = place(t);
  if (q < heapLimit_) {
    push(r);
  } else if (q < ringLimit_) {
    buckets_[static_cast<size_t>(q)].push_back(r);
  } else {
    overflow_.push_back(r);
  }
}

void FutureEventSet::push(const Record& r) {
  heap_.push_back(r);
  std::push_heap(heap_.begin(), heap_.end(), Later());
}

void FutureEventSet::popTop() {
  std::pop_heap(heap_.begin(), heap_.end(), Later());
  heap_.pop_back();
}

Message* FutureEventSet::pop() {
  settleTop();
  if (heap_.empty()) return nullptr;
  Message* top = heap_[0].msg;
  releaseHandle(heap_[0].handle);
  top->fesHandle_ = Message::kUnscheduled;
  --scheduled_;
  popTop();
  if (large() && !heap_.empty()) prefetchNext();
  return top;
}

void FutureEventSet::prefetchNext() const {
  // The new top is the next event unless the handler of this one schedules
  // an earlier one.
  const char* msg = reinterpret_cast<const char*>(heap_[0].msg);
  __builtin_prefetch(msg);
  __builtin_prefetch(msg + sizeof(Message) - 1);  // it may straddle two lines
  prefetchForDispatch(static_cast<const Module*>(heap_[0].target));
}

void FutureEventSet::remove(Message* msg) {
  cancelled_[msg->fesHandle_] = 1;
  msg->fesHandle_ = Message::kUnscheduled;
  --scheduled_;
  ++tombstones_;
  if (tombstones_ > 64 && tombstones_ > static_cast<size_t>(scheduled_)) sweepAll();
}

void FutureEventSet::dropTombstonesOnTop() {
  while (!heap_.empty() && !live(heap_[0])) {
    cancelled_[heap_[0].handle] = 0;
    releaseHandle(heap_[0].handle);
    --tombstones_;
    popTop();
  }
}

void FutureEventSet::sweep(std::vector<Record>& v) {
  if (tombstones_ == 0) return;
  size_t kept = 0;
  for (const Record& r : v) {
    if (live(r)) {
      v[kept++] = r;
    } else {
      cancelled_[r.handle] = 0;
      releaseHandle(r.handle);
      --tombstones_;
    }
  }
  v.resize(kept);
}

void FutureEventSet::sweepAll() {
  sweep(heap_);
  std::make_heap(heap_.begin(), heap_.end(), Later());
  for (size_t k = current_ + 1; k < used_; ++k) sweep(buckets_[k]);
  sweep(overflow_);
}

void FutureEventSet::refill() {
  // The heap is empty: the next bucket that holds a scheduled message, or,
  // with the ring used up, a new ring from the overflow list.
  while (current_ + 1 < used_) {
    ++current_;
    heapLimit_ = static_cast<double>(current_ + 1);
    takeBucket(current_);
    if (!heap_.empty()) return;
  }
  spread();
}

void FutureEventSet::takeBucket(size_t k) {
  // Copied, not swapped: a swap would hand the heap's buffer, sized for the
  // largest heap so far, to a bucket, and in time every bucket would keep
  // one of that size.
  std::vector<Record>& bucket = buckets_[k];
  heap_.assign(bucket.begin(), bucket.end());
  // A bucket that took a burst gives its memory back: bursts come at
  // different places of the ring each time.
  if (bucket.capacity() > 4 * kBucketTarget) {
    std::vector<Record>().swap(bucket);
  } else {
    bucket.clear();
  }
  sweep(heap_);
  std::make_heap(heap_.begin(), heap_.end(), Later());
}

void FutureEventSet::spread() {
  if (heapOnly_) {
    overflow_.insert(overflow_.end(), heap_.begin(), heap_.end());
    heap_.clear();
  }
  sweep(overflow_);
  const size_t n = overflow_.size();
  const size_t ring = n / kBucketTarget;
  const double width = ring < 2 ? 0 : bucketWidth(ring);
  // Too few to pay for a ring, or times that cannot be spread: one time,
  // none finite, or a span so narrow that its scale overflows.
  if (!(width > 0) || !std::isfinite(1 / width)) {
    enterHeapOnly();
    return;
  }
  heapOnly_ = false;
  scale_ = 1 / width;
  if (buckets_.size() < ring) buckets_.resize(ring);
  used_ = ring;
  current_ = 0;
  heapLimit_ = 1;
  ringLimit_ = static_cast<double>(ring);
  size_t kept = 0;
  for (const Record& r : overflow_) {
    const double q = place(r.time);
    if (q < heapLimit_) {
      heap_.push_back(r);
    } else if (q < ringLimit_) {
      buckets_[static_cast<size_t>(q)].push_back(r);
    } else {
      overflow_[kept++] = r;
    }
  }
  overflow_.resize(kept);
  std::make_heap(heap_.begin(), heap_.end(), Later());
}

double FutureEventSet::bucketWidth(size_t ring) {
  // The base is the earliest finite time.  The width puts about
  // kBucketTarget records in each of the first ring/2 buckets, judged from
  // the median of an evenly strided sample of the times: the ring covers
  // the earlier half of the records and as much time again, however the
  // rest trails off; what lies beyond waits in the overflow list.
  constexpr size_t kSample = 255;
  const size_t n = overflow_.size();
  const size_t stride = std::max<size_t>(1, n / kSample);
  double lo = INFINITY;
  std::vector<double> sample;
  sample.reserve(kSample + 1);
  for (size_t i = 0; i < n; ++i) {
    const double t = overflow_[i].time;
    if (std::isfinite(t)) lo = std::min(lo, t);
    if (i % stride == 0 && std::isfinite(t)) sample.push_back(t);
  }
  if (sample.empty()) return 0;
  std::nth_element(sample.begin(), sample.begin() + sample.size() / 2, sample.end());
  const double median = sample[sample.size() / 2];
  base_ = lo;
  return (median - lo) / static_cast<double>(ring / 2);
}

void FutureEventSet::enterHeapOnly() {
  // Everything is in the overflow list (the ring is used up, the heap
  // empty).  Growing to twice this size spreads the set again, so a set of
  // equal times is not spread at every insert.
  heap_.insert(heap_.end(), overflow_.begin(), overflow_.end());
  overflow_.clear();
  std::make_heap(heap_.begin(), heap_.end(), Later());
  heapOnly_ = true;
  used_ = 0;
  current_ = 0;
  heapOnlyLimit_ = std::max(kHeapOnlyLimit, 2 * heap_.size());
}

std::vector<const Message*> FutureEventSet::firstEvents(size_t k) const {
  std::vector<Record> all;
  auto collect = [&](const std::vector<Record>& v) {
    for (const Record& r : v) {
      if (live(r)) all.push_back(r);
    }
  };
  collect(heap_);
  for (size_t b = current_ + 1; b < used_; ++b) collect(buckets_[b]);
  collect(overflow_);
  k = std::min(k, all.size());
  std::partial_sort(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(k), all.end(), before);
  std::vector<const Message*> first;
  first.reserve(k);
  for (size_t i = 0; i < k; ++i) first.push_back(all[i].msg);
  return first;
}

void FutureEventSet::clear() {
  // Detach everything first: a message's destructor must not touch the set.
  std::vector<Message*> doomed;
  auto detach = [&](std::vector<Record>& v) {
    for (const Record& r : v) {
      if (!live(r)) continue;  // its message may be gone
      r.msg->fesHandle_ = Message::kUnscheduled;
      doomed.push_back(r.msg);
    }
    std::vector<Record>().swap(v);
  };
  detach(heap_);
  for (auto& b : buckets_) detach(b);
  detach(overflow_);
  std::vector<std::vector<Record>>().swap(buckets_);
  used_ = 0;
  current_ = 0;
  heapOnly_ = true;
  heapOnlyLimit_ = kHeapOnlyLimit;
  std::vector<uint8_t>().swap(cancelled_);
  std::vector<uint32_t>().swap(freeHandles_);
  scheduled_ = 0;
  tombstones_ = 0;
  for (Message* m : doomed) delete m;
}

}  // namespace kit
