#include "kit/FutureEventSet.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "kit/Module.h"

namespace kit {

namespace {

// Empties v; a vector that took a burst gives its memory back, since
// bursts come at different places each time.
template <class T>
void release(std::vector<T>& v, size_t keepUpTo) {
  if (v.capacity() > keepUpTo) {
    std::vector<T>().swap(v);
  } else {
    v.clear();
  }
}

template <class T>
void release(std::deque<T>& v, size_t) {
  std::deque<T>().swap(v);
}

}  // namespace

// The rungs never move: a bucket or tail being spread stays where it is
// while a finer rung is added.
FutureEventSet::FutureEventSet() { rungs_.reserve(kMaxRungs); }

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
  const Record r{t, msg->priority_, msg->fesHandle_, nextSeq_++, msg};
  // From the coarsest rung down to the first whose untaken part holds t.
  for (size_t i = 0; i < depth_; ++i) {
    Rung& g = rungs_[i];
    const double q = g.place(t);
    if (q < g.heapLimit) continue;
    if (q < g.ringLimit) {
      g.buckets[static_cast<size_t>(q)].push_back(r);
    } else {
      g.tail.push_back(r);
    }
    return;
  }
  heap_.push(r);
  if (heap_.size() > spillAt_) spillHeap();
}

Message* FutureEventSet::pop(SimTime& time) {
  settleTop();
  if (heap_.empty()) return nullptr;
  time = heap_.top().time;
  Message* top = heap_.top().msg;
  releaseHandle(heap_.top().handle);
  top->fesHandle_ = Message::kUnscheduled;
  --scheduled_;
  heap_.popTop();
  // A heap that could not be spread may try again once it has doubled from
  // its present size.
  if (spillAt_ > kSpillAbove && heap_.size() < spillAt_ / 4) spillAt_ = std::max(kSpillAbove, 2 * heap_.size());
  if (large()) prefetchNext();
  return top;
}

void FutureEventSet::prefetchNext() const {
  const Record* next = heap_.likelyNext();
  if (next == nullptr) return;
  const char* msg = reinterpret_cast<const char*>(next->msg);
  // A 96-byte message at a 16-byte boundary may straddle two lines.
  __builtin_prefetch(msg);
  __builtin_prefetch(msg + sizeof(Message) - 1);
  // Read through only a live record: a cancelled one's message may be gone.
  if (live(*next)) prefetchForDispatch(next->msg->arrivalModule_);
}

void FutureEventSet::remove(Message* msg) {
  cancelled_[msg->fesHandle_] = 1;
  msg->fesHandle_ = Message::kUnscheduled;
  --scheduled_;
  ++tombstones_;
  if (tombstones_ > 64 && tombstones_ > static_cast<size_t>(scheduled_)) sweepAll();
}

void FutureEventSet::dropTombstonesOnTop() {
  while (!heap_.empty() && !live(heap_.top())) {
    cancelled_[heap_.top().handle] = 0;
    releaseHandle(heap_.top().handle);
    --tombstones_;
    heap_.popTop();
    heap_.settle();
  }
}

bool FutureEventSet::dropIfTombstone(const Record& r) {
  if (live(r)) return false;
  cancelled_[r.handle] = 0;
  releaseHandle(r.handle);
  --tombstones_;
  return true;
}

template <class C>
void FutureEventSet::sweep(C& v) {
  if (tombstones_ == 0) return;
  size_t kept = 0;
  for (const Record& r : v) {
    if (!dropIfTombstone(r)) v[kept++] = r;
  }
  v.resize(kept);
}

void FutureEventSet::sweepAll() {
  heap_.eraseIf([this](const Record& r) { return dropIfTombstone(r); });
  for (size_t i = 0; i < depth_; ++i) {
    Rung& g = rungs_[i];
    for (size_t k = g.current + 1; k < g.used; ++k) sweep(g.buckets[k]);
    sweep(g.tail);
  }
}

void FutureEventSet::refill() {
  // The heap is empty: the next bucket of the finest rung that holds a
  // scheduled message; a rung whose ring is used up gives way to its tail.
  while (depth_ > 0) {
    Rung& g = rungs_[depth_ - 1];
    if (g.current + 1 < g.used) {
      ++g.current;
      g.heapLimit = static_cast<double>(g.current + 1);
      take(g.buckets[g.current]);
    } else {
      Tail tail;
      tail.swap(g.tail);
      --depth_;
      take(tail);
    }
    if (!heap_.empty()) return;
  }
}

template <class C>
void FutureEventSet::take(C& from) {
  if (from.size() <= kSplitAbove || !pushRung(from)) {
    sweep(from);
    heap_.assign(from.begin(), from.end());
    if (large()) {
      // A bucket's records are taken within the next few dozen events, and
      // its messages lie anywhere in the pool: all are loaded now.
      for (const Record& r : from) {
        const char* m = reinterpret_cast<const char*>(r.msg);
        __builtin_prefetch(m);
        __builtin_prefetch(m + sizeof(Message) - 1);
      }
      // A second pass, when the first pass's messages are on their way,
      // for the modules they go to.
      for (const Record& r : from) prefetchForDispatch(r.msg->arrivalModule_);
    }
  }
  // A taken bucket is not filled again before its rung is spread anew:
  // kept, the taken buckets' memory would grow to that of every record
  // pending, a second copy of the set at its peak.
  release(from, 0);
}

void FutureEventSet::spillHeap() {
  heap_.moveTo(scratch_);
  if (!pushRung(scratch_)) {
    // The sweep of tombstones may have moved records: ordered anew.
    heap_.assign(scratch_.begin(), scratch_.end());
    spillAt_ = 2 * heap_.size();
  }
  release(scratch_, kSplitAbove);
}

template <class C>
bool FutureEventSet::pushRung(C& from) {
  sweep(from);
  const size_t ring = from.size() / kBucketTarget;
  if (depth_ == kMaxRungs || ring < 2) return false;
  double base = 0;
  const double width = bucketWidth(from, ring, base);
  // Times that cannot be spread: one time, none finite, or a span so
  // narrow that its scale overflows.
  if (!(width > 0) || !std::isfinite(1 / width)) return false;
  if (rungs_.size() == depth_) rungs_.emplace_back();
  Rung& g = rungs_[depth_++];
  g.base = base;
  g.scale = 1 / width;
  g.current = 0;
  g.used = ring;
  g.heapLimit = 1;
  g.ringLimit = static_cast<double>(ring);
  if (g.buckets.size() < ring) g.buckets.resize(ring);
  // Taken from the back, so that a tail's blocks are freed as it empties;
  // the order within a bucket does not matter.
  while (!from.empty()) {
    const Record r = from.back();
    from.pop_back();
    const double q = g.place(r.time);
    if (q < g.heapLimit) {
      heap_.appendUnordered(r);
    } else if (q < g.ringLimit) {
      g.buckets[static_cast<size_t>(q)].push_back(r);
    } else {
      g.tail.push_back(r);
    }
  }
  heap_.heapify();
  return true;
}

template <class C>
double FutureEventSet::bucketWidth(const C& from, size_t ring, double& base) {
  // The base is the earliest finite time.  The width puts about
  // kBucketTarget records in each of the first ring/2 buckets, judged from
  // the median of an evenly strided sample of the times: the ring covers
  // the earlier half of the records and as much time again, however the
  // rest trails off; what lies beyond waits in the tail.  When the median
  // is the earliest time (more than half the records at one instant), the
  // ring covers the whole span instead.
  constexpr size_t kSample = 255;
  const size_t stride = std::max<size_t>(1, from.size() / kSample);
  double lo = INFINITY;
  double hi = -INFINITY;
  std::vector<double> sample;
  sample.reserve(kSample + 1);
  for (size_t i = 0; i < from.size(); ++i) {
    const double t = from[i].time;
    if (!std::isfinite(t)) continue;
    lo = std::min(lo, t);
    hi = std::max(hi, t);
    if (i % stride == 0) sample.push_back(t);
  }
  if (!(hi > lo)) return 0;
  base = lo;
  std::nth_element(sample.begin(), sample.begin() + static_cast<std::ptrdiff_t>(sample.size() / 2), sample.end());
  const double median = sample[sample.size() / 2];
  if (median > lo) return (median - lo) / static_cast<double>(ring / 2);
  return (hi - lo) / static_cast<double>(ring);
}

template <class F>
void FutureEventSet::forEachOutsideHeap(F f) const {
  for (size_t i = 0; i < depth_; ++i) {
    const Rung& g = rungs_[i];
    for (size_t k = g.current + 1; k < g.used; ++k) {
      for (const Record& r : g.buckets[k]) f(r);
    }
    for (const Record& r : g.tail) f(r);
  }
}

std::vector<const Message*> FutureEventSet::firstEvents(size_t k) const {
  Records all;
  auto collect = [&](const Record& r) {
    if (live(r)) all.push_back(r);
  };
  heap_.forEach(collect);
  forEachOutsideHeap(collect);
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
  auto detach = [&](const Record& r) {
    if (!live(r)) return;  // its message may be gone
    r.msg->fesHandle_ = Message::kUnscheduled;
    doomed.push_back(r.msg);
  };
  heap_.forEach(detach);
  forEachOutsideHeap(detach);
  heap_.clear(0);
  Records().swap(scratch_);
  rungs_.clear();
  depth_ = 0;
  spillAt_ = kSpillAbove;
  std::vector<uint8_t>().swap(cancelled_);
  std::vector<uint32_t>().swap(freeHandles_);
  scheduled_ = 0;
  tombstones_ = 0;
  for (Message* m : doomed) delete m;
}

}  // namespace kit
