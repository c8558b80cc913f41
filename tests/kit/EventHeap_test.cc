// The near-future heap against a plain reference (a std::multiset ordered
// by time, priority and sequence) on random workloads.  Each row of the table is a
// workload: how many distinct times and priorities there are (few of
// either makes ties the common case, where only the sequence decides), and
// how often each operation comes: push, pop (leaving the root vacant, which
// the next push or settle fills), a bulk load (appendUnordered + heapify, or
// assign), a cancellation sweep (eraseIf), a move out (moveTo) and a clear.
// After every step the heap's size and, once settled, its top must match
// the reference; likelyNext() must name the record that a pop without an
// earlier push hands out next.
#include <cstdint>
#include <limits>
#include <set>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "kit/EventHeap.h"
#include "kit/Rng.h"

namespace {

using kit::EventRecord;

// The order written out on its own, not through the heap's comparison.
struct Before {
  bool operator()(const EventRecord& a, const EventRecord& b) const {
    return std::tie(a.time, a.priority, a.seq) < std::tie(b.time, b.priority, b.seq);
  }
};
using Reference = std::multiset<EventRecord, Before>;

bool same(const EventRecord& a, const EventRecord& b) {
  return a.time == b.time && a.priority == b.priority && a.seq == b.seq && a.handle == b.handle && a.msg == b.msg;
}

struct Workload {
  const char* name;
  int steps;
  int times;       // distinct times drawn from (0 for spread doubles)
  int priorities;  // drawn from -priorities/2 .. priorities/2
  // Weights of push, pop, bulk load, sweep, move out, clear.
  unsigned push, pop, bulk, sweep, moveOut, clear;
};

class Driver {
 public:
  explicit Driver(const Workload& w) : w_(w), rng_(7) {}

  EventRecord draw() {
    const double t = w_.times == 0 ? rng_.doubleRand() * 100 : static_cast<double>(rng_.intRand() % w_.times);
    const int p = static_cast<int>(rng_.intRand() % static_cast<unsigned>(w_.priorities)) - w_.priorities / 2;
    const uint64_t s = seq_++;
    return EventRecord{t, p, static_cast<uint32_t>(s), s, reinterpret_cast<kit::Message*>(s * 16)};
  }

  void step() {
    const unsigned total = w_.push + w_.pop + w_.bulk + w_.sweep + w_.moveOut + w_.clear;
    unsigned pick = rng_.intRand() % total;
    if (pick < w_.push) return push();
    if ((pick -= w_.push) < w_.pop) return pop();
    if ((pick -= w_.pop) < w_.bulk) return bulk();
    if ((pick -= w_.bulk) < w_.sweep) return sweep();
    if ((pick -= w_.sweep) < w_.moveOut) return moveOut();
    heap_.clear(rng_.intRand() % 64);
    ref_.clear();
  }

  void check(int step) {
    ASSERT_EQ(heap_.size(), ref_.size()) << w_.name << " step " << step;
    ASSERT_EQ(heap_.empty(), ref_.empty()) << w_.name << " step " << step;
    if (ref_.empty()) return;
    heap_.settle();
    ASSERT_TRUE(same(heap_.top(), *ref_.begin())) << w_.name << " step " << step;
  }

 private:
  void push() {
    const EventRecord r = draw();
    heap_.push(r);
    ref_.insert(r);
  }
  void pop() {
    if (ref_.empty()) return;
    heap_.settle();
    ASSERT_TRUE(same(heap_.top(), *ref_.begin()));
    heap_.popTop();
    ref_.erase(ref_.begin());
    const EventRecord* next = heap_.likelyNext();
    if (next != nullptr) {
      ASSERT_FALSE(ref_.empty());
      EXPECT_TRUE(same(*next, *ref_.begin())) << w_.name << ": likelyNext is not the next record";
    }
  }
  // Half the time appended one by one, half the time the heap is replaced
  // by its own records and new ones (as the event set refills it).
  void bulk() {
    const int n = 1 + static_cast<int>(rng_.intRand() % 60);
    if (rng_.intRand() % 2 == 0) {
      heap_.settle();
      for (int i = 0; i < n; ++i) {
        const EventRecord r = draw();
        heap_.appendUnordered(r);
        ref_.insert(r);
      }
      heap_.heapify();
    } else {
      std::vector<EventRecord> all;
      heap_.moveTo(all);
      for (int i = 0; i < n; ++i) {
        all.push_back(draw());
        ref_.insert(all.back());
      }
      heap_.assign(all.begin(), all.end());
    }
  }
  // Cancels about a third, chosen by sequence number.
  void sweep() {
    const uint64_t k = 2 + rng_.intRand() % 3;
    auto drop = [k](const EventRecord& r) { return r.seq % k == 0; };
    heap_.eraseIf(drop);
    std::erase_if(ref_, drop);
  }
  void moveOut() {
    std::vector<EventRecord> out;
    heap_.moveTo(out);
    EXPECT_TRUE(heap_.empty());
    ASSERT_EQ(out.size(), ref_.size());
    Reference back(out.begin(), out.end());
    auto a = back.begin();
    for (auto b = ref_.begin(); b != ref_.end(); ++a, ++b) ASSERT_TRUE(same(*a, *b)) << w_.name;
    // Pushed back one by one: the heap is whole again.
    for (const EventRecord& r : out) heap_.push(r);
  }

  const Workload& w_;
  kit::MersenneTwister rng_;
  kit::EventHeap heap_;
  Reference ref_;
  uint64_t seq_ = 0;
};

const Workload kWorkloads[] = {
    // name              steps  times prios  push pop bulk sweep move clear
    {"one time, one priority", 20000, 1, 1, 6, 5, 0, 0, 0, 0},
    {"one time, ties on priority", 20000, 1, 5, 6, 5, 0, 0, 0, 0},
    {"few times, many priorities", 20000, 8, 1000, 6, 5, 0, 0, 0, 0},
    {"spread times", 20000, 0, 3, 6, 5, 0, 0, 0, 0},
    {"growth then drain", 20000, 50, 3, 12, 1, 0, 0, 0, 0},
    {"bulk loads and pops", 6000, 20, 3, 3, 6, 1, 0, 0, 0},
    {"cancellation sweeps", 6000, 20, 3, 6, 5, 1, 1, 0, 0},
    {"moved out and back, cleared", 6000, 0, 3, 6, 5, 1, 1, 1, 1},
};

TEST(EventHeapTest, OrderMatchesReferenceOnEveryWorkload) {
  for (const Workload& w : kWorkloads) {
    Driver d(w);
    for (int step = 0; step < w.steps; ++step) {
      d.step();
      ASSERT_NO_FATAL_FAILURE(d.check(step));
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// A record at infinite time and the largest priority still comes before
// the sentinels that pad the last group of children.
TEST(EventHeapTest, RecordsAtInfinityStayBeforePadding) {
  kit::EventHeap heap;
  const double inf = std::numeric_limits<double>::infinity();
  const int most = std::numeric_limits<int>::max();
  for (uint64_t s = 0; s < 9; ++s) heap.push(EventRecord{inf, most, 0, 8 - s, nullptr});
  for (uint64_t s = 0; s < 9; ++s) {
    heap.settle();
    ASSERT_EQ(heap.size(), 9 - s);
    EXPECT_EQ(heap.top().seq, s);
    heap.popTop();
  }
  heap.settle();
  EXPECT_TRUE(heap.empty());
}

}  // namespace
