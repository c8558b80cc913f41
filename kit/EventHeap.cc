#include "kit/EventHeap.h"

namespace kit {

EventHeap::EventHeap() : data_(kArity, sentinel()) {}

void EventHeap::truncate(size_t n) {
  n_ = n;
  data_.resize(n_);
  data_.resize(n_ + kArity, sentinel());
}

void EventHeap::fillVacancy() {
  vacant_ = false;
  settleFromVacantRoot(takeLast());
}

size_t EventHeap::leastChild(size_t first) const {
  // The least of the group in two rounds; keys never tie.  Which one wins
  // is data, unpredictable for a branch predictor: the outcomes pick the
  // index by arithmetic, not by a jump.
  const EventRecord* const h = data_.data();
  const size_t a = first + EventRecord::before(h[first + 1], h[first]);
  const size_t b = first + 2 + EventRecord::before(h[first + 3], h[first + 2]);
  return a + (b - a) * EventRecord::before(h[b], h[a]);
}

void EventHeap::siftUp(size_t i, const EventRecord r) {
  EventRecord* const h = data_.data();
  while (i > 0) {
    const size_t p = parent(i);
    if (!EventRecord::before(r, h[p])) break;
    h[i] = h[p];
    i = p;
  }
  h[i] = r;
}

void EventHeap::siftDown(size_t i, const EventRecord r) {
  static_assert(kArity == 4, "the group minimum is written for four children");
  EventRecord* const h = data_.data();
  for (;;) {
    const size_t first = kArity * i + 1;
    if (first >= n_) break;
    const size_t best = leastChild(first);
    if (!EventRecord::before(h[best], r)) break;
    h[i] = h[best];
    i = best;
  }
  h[i] = r;
}

void EventHeap::settleFromVacantRoot(const EventRecord r) {
  // A record that comes before the root's children (a send without delay)
  // stays on top.  Any other usually belongs near the leaves, most records
  // being there: the hole goes down the least children without comparing r
  // at every level, and r climbs back the few levels it needs.
  EventRecord* const h = data_.data();
  if (n_ <= 1 || EventRecord::before(r, h[leastChild(1)])) {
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

void EventHeap::heapify() {
  settle();
  // Bottom-up: the subtrees below i are heaps already.
  if (n_ < 2) return;
  for (size_t i = parent(n_ - 1) + 1; i-- > 0;) siftDown(i, data_[i]);
}

void EventHeap::moveTo(std::vector<EventRecord>& out) {
  settle();
  out.insert(out.end(), data_.begin(), data_.begin() + static_cast<std::ptrdiff_t>(n_));
  truncate(0);
}

void EventHeap::clear(size_t keepUpTo) {
  if (data_.capacity() > keepUpTo + kArity) std::vector<EventRecord>().swap(data_);
  vacant_ = false;
  truncate(0);
}

}  // namespace kit
