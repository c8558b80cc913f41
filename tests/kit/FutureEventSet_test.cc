// The event set's order on ties and under cancellation, against a plain
// reference ordering (a sorted set of (time, priority, sequence)) on random
// workloads.  Each row of the table is a workload: how times are drawn
// (equal, few, spread, in bursts, shifting, infinite), how many priorities
// there are, and how often each operation comes: insert, pop, remove,
// reinsertion of the same message (removed and scheduled again, as a timer
// is moved), pop and reinsertion of the popped message (a timer that fires
// and is scheduled again), peek.  Every pop, every peek and the first
// events listed must match the reference; sizes grow to tens of thousands
// so that the set spreads its records over buckets more than once.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "kit/FutureEventSet.h"
#include "kit/Message.h"
#include "kit/Rng.h"
#include "tests/kit/KitTest_helper.h"

namespace {

using TimeDraw = std::function<double(kit::Rng& rng, double now, int step)>;

struct Workload {
  const char* name;
  int steps;
  int priorities;  // drawn from 0..priorities-1
  TimeDraw time;
  // Weights of insert, pop, remove, remove-and-reinsert, pop-and-reinsert,
  // peek.
  unsigned insert, pop, remove, reinsert, refire, peek;
};

double uniform01(kit::Rng& rng) { return rng.doubleRand(); }

const Workload kWorkloads[] = {
    {"all at one time, three priorities", 20000, 3, [](kit::Rng&, double now, int) { return now; },  //
     5, 3, 1, 1, 1, 1},
    {"all at one time and one priority: insertion order", 20000, 1, [](kit::Rng&, double now, int) { return now; }, 5,
     3, 1, 1, 1, 1},
    {"few distinct times, many priorities", 30000, 50,
     [](kit::Rng& rng, double now, int) { return now + static_cast<double>(rng.intRand() % 4); },  //
     6, 3, 1, 1, 1, 1},
    {"spread times, growing to tens of thousands", 120000, 2,
     [](kit::Rng& rng, double now, int) { return now - std::log(1 - uniform01(rng)); },  //
     8, 3, 1, 1, 1, 1},
    {"mostly cancelled", 60000, 2, [](kit::Rng& rng, double now, int) { return now + 10 * uniform01(rng); },  //
     6, 1, 4, 2, 1, 1},
    {"timers moved and refired", 60000, 3,
     [](kit::Rng& rng, double now, int) { return now + 0.001 * static_cast<double>(rng.intRand() % 1000); },  //
     3, 2, 1, 4, 4, 1},
    {"bursts at a few instants with tiny offsets", 80000, 2,
     [](kit::Rng& rng, double now, int) {
       return std::floor(now) + static_cast<double>(rng.intRand() % 3) + 1e-12 * static_cast<double>(rng.intRand() % 5);
     },
     6, 3, 1, 1, 1, 1},
    {"infinite and very far times among near ones", 40000, 3,
     [](kit::Rng& rng, double now, int) {
       const unsigned k = rng.intRand() % 10;
       if (k == 0) return std::numeric_limits<double>::infinity();
       if (k == 1) return now + 1e12;
       return now + uniform01(rng);
     },
     6, 3, 1, 1, 1, 1},
    {"a time distribution that shifts from narrow to wide", 100000, 2,
     [](kit::Rng& rng, double now, int step) { return now + (step < 50000 ? 1e-3 : 1e3) * uniform01(rng); },  //
     7, 3, 1, 1, 1, 1},
};

// The reference: the keys in a sorted set, and the scheduled messages in a
// list with their positions, for a pick at random and a removal in O(1).
class Reference {
 public:
  using Key = std::tuple<double, int, long, kit::Message*>;  // time, priority, sequence, message
  void add(kit::Message* m, double t) {
    const Key k{t, m->priority(), seq_++, m};
    keys_.insert(k);
    entries_[m] = {k, scheduled_.size()};
    scheduled_.push_back(m);
  }
  void forget(kit::Message* m) {
    const Entry e = entries_.at(m);
    keys_.erase(e.key);
    scheduled_[e.position] = scheduled_.back();
    entries_[scheduled_[e.position]].position = e.position;
    scheduled_.pop_back();
    entries_.erase(m);
  }
  bool empty() const { return keys_.empty(); }
  size_t size() const { return keys_.size(); }
  const Key& first() const { return *keys_.begin(); }
  kit::Message* any(kit::Rng& rng) const { return scheduled_[rng.intRand() % scheduled_.size()]; }
  std::vector<const kit::Message*> firstMessages(size_t k) const {
    std::vector<const kit::Message*> v;
    for (auto it = keys_.begin(); it != keys_.end() && v.size() < k; ++it) v.push_back(std::get<3>(*it));
    return v;
  }

 private:
  struct Entry {
    Key key;
    size_t position;
  };
  std::set<Key> keys_;
  std::unordered_map<kit::Message*, Entry> entries_;
  std::vector<kit::Message*> scheduled_;
  long seq_ = 0;
};

TEST(FutureEventSetOrder, MatchesAPlainReferenceOrderingOnTiesAndCancellations) {
  for (const Workload& w : kWorkloads) {
    SCOPED_TRACE(w.name);
    kittest::resetSimulation();
    kit::FutureEventSet fes;
    Reference ref;
    kit::MersenneTwister rng(17);
    double now = 0;
    auto schedule = [&](kit::Message* m, int step) {
      const double t = std::max(now, w.time(rng, now, step));
      fes.insert(m, t);
      ref.add(m, t);
    };
    const unsigned total = w.insert + w.pop + w.remove + w.reinsert + w.refire + w.peek;
    for (int step = 0; step < w.steps; ++step) {
      SCOPED_TRACE("step " + std::to_string(step));
      unsigned op = rng.intRand() % total;
      if (op < w.insert) {
        auto* m = new kit::Message("m");
        m->setPriority(static_cast<int>(rng.intRand() % static_cast<unsigned>(w.priorities)));
        schedule(m, step);
        continue;
      }
      op -= w.insert;
      if (op < w.pop + w.refire) {
        kit::Message* m = fes.pop();
        if (ref.empty()) {
          ASSERT_EQ(m, nullptr);
          continue;
        }
        ASSERT_EQ(m, std::get<3>(ref.first()));
        ASSERT_EQ(m->arrivalTime(), std::get<0>(ref.first()));
        ASSERT_FALSE(m->isScheduled());
        now = m->arrivalTime();
        ref.forget(m);
        if (op < w.pop) {
          delete m;
        } else {
          schedule(m, step);  // the same message again, as a periodic timer
        }
        continue;
      }
      op -= w.pop + w.refire;
      if (op < w.remove + w.reinsert) {
        if (ref.empty()) continue;
        kit::Message* m = ref.any(rng);
        fes.remove(m);
        ASSERT_FALSE(m->isScheduled());
        ref.forget(m);
        if (op < w.remove) {
          delete m;  // its record may still be in the set, as a tombstone
        } else {
          schedule(m, step);  // moved: its old record is a tombstone now
        }
        continue;
      }
      if (ref.empty()) {
        ASSERT_EQ(fes.peek(), nullptr);
      } else {
        ASSERT_EQ(fes.peek(), std::get<3>(ref.first()));
        ASSERT_EQ(fes.peekTime(), std::get<0>(ref.first()));
      }
      if (step % 997 == 0) {
        ASSERT_EQ(fes.firstEvents(20), ref.firstMessages(20));
      }
      ASSERT_EQ(fes.size(), static_cast<int>(ref.size()));
    }
    ASSERT_EQ(fes.firstEvents(ref.size() + 5), ref.firstMessages(ref.size()));
    while (!ref.empty()) {
      kit::Message* m = fes.pop();
      ASSERT_EQ(m, std::get<3>(ref.first()));
      ref.forget(m);
      delete m;
    }
    EXPECT_EQ(fes.pop(), nullptr);
    EXPECT_TRUE(fes.empty());
  }
}

TEST(FutureEventSetTest, RandomInsertRemoveMatchesSortedReference) {
  kittest::resetSimulation();
  kit::FutureEventSet fes;
  kit::MersenneTwister rng(7);
  std::vector<std::tuple<double, int, int, kit::Message*>> ref;  // time, prio, seq, msg
  std::vector<kit::Message*> live;
  int seq = 0;
  for (int i = 0; i < 2000; ++i) {
    auto* m = new kit::Message("m");
    m->setPriority(static_cast<int>(rng.intRand() % 3));
    double t = static_cast<double>(rng.intRand() % 50);  // many equal times
    fes.insert(m, t);
    ref.emplace_back(t, m->priority(), seq++, m);
    live.push_back(m);
  }
  // Remove a third of them from arbitrary positions.
  for (int i = 0; i < 700; ++i) {
    size_t k = rng.intRand() % live.size();
    kit::Message* m = live[k];
    live.erase(live.begin() + static_cast<long>(k));
    fes.remove(m);
    ASSERT_FALSE(m->isScheduled());
    ref.erase(std::find_if(ref.begin(), ref.end(), [m](auto& r) { return std::get<3>(r) == m; }));
    delete m;
  }
  std::sort(ref.begin(), ref.end());
  for (auto& r : ref) {
    kit::Message* m = fes.pop();
    ASSERT_EQ(m, std::get<3>(r));
    EXPECT_EQ(m->arrivalTime(), std::get<0>(r));
    delete m;
  }
  EXPECT_TRUE(fes.empty());
}

// Inserts, pops, removals and peeks mixed at random, against a sorted
// reference.  Inserts right after a pop go to the root that the pop left
// vacant, every other operation refills it first.  The set grows to a few
// thousand records (five levels of the 4-ary heap) and loses most of them
// to removals, twice (the tombstones come to outnumber the scheduled
// messages several times, each time rebuilding the heap), then shrinks by
// pops.  Many equal times and priorities make the sequence number decide.
TEST(FutureEventSetTest, MixedOperationsMatchSortedReference) {
  kittest::resetSimulation();
  kit::FutureEventSet fes;
  kit::MersenneTwister rng(11);
  using Key = std::tuple<double, int, int, kit::Message*>;  // time, prio, seq, msg
  std::set<Key> ref;
  std::vector<kit::Message*> scheduled;
  int seq = 0;
  double now = 0;
  auto forget = [&](kit::Message* m) {
    ref.erase(std::find_if(ref.begin(), ref.end(), [m](const Key& k) { return std::get<3>(k) == m; }));
    scheduled.erase(std::find(scheduled.begin(), scheduled.end(), m));
  };
  struct Phase {
    int steps;
    unsigned insert, pop, remove, peek;  // weights
  };
  const Phase phases[] = {
      {20000, 6, 2, 1, 1}, {15000, 3, 1, 5, 1}, {8000, 6, 2, 1, 1}, {15000, 2, 1, 6, 1}, {30000, 3, 5, 1, 1}};
  int step = 0;
  for (const Phase& ph : phases) {
    for (int i = 0; i < ph.steps; ++i, ++step) {
      const unsigned op = rng.intRand() % (ph.insert + ph.pop + ph.remove + ph.peek);
      if (op < ph.insert) {
        auto* m = new kit::Message("m");
        m->setPriority(static_cast<int>(rng.intRand() % 3));
        const double t = now + static_cast<double>(rng.intRand() % 8);  // often equal to now
        fes.insert(m, t);
        ASSERT_TRUE(m->isScheduled());
        ref.emplace(t, m->priority(), seq++, m);
        scheduled.push_back(m);
      } else if (op < ph.insert + ph.pop) {
        kit::Message* m = fes.pop();
        if (ref.empty()) {
          ASSERT_EQ(m, nullptr);
          continue;
        }
        const Key expected = *ref.begin();
        ASSERT_EQ(m, std::get<3>(expected)) << "step " << step;
        ASSERT_FALSE(m->isScheduled());
        EXPECT_EQ(m->arrivalTime(), std::get<0>(expected));
        now = m->arrivalTime();
        forget(m);
        delete m;
      } else if (op < ph.insert + ph.pop + ph.remove) {
        if (scheduled.empty()) continue;
        kit::Message* m = scheduled[rng.intRand() % scheduled.size()];
        fes.remove(m);
        ASSERT_FALSE(m->isScheduled());
        forget(m);
        delete m;  // its record may still be in the set, as a tombstone
      } else if (ref.empty()) {
        ASSERT_EQ(fes.peek(), nullptr);
      } else {
        ASSERT_EQ(fes.peek(), std::get<3>(*ref.begin())) << "step " << step;
        ASSERT_EQ(fes.peekTime(), std::get<0>(*ref.begin()));
      }
      ASSERT_EQ(fes.size(), static_cast<int>(ref.size())) << "step " << step;
      ASSERT_EQ(fes.empty(), ref.empty());
    }
  }
  while (!ref.empty()) {
    kit::Message* m = fes.pop();
    ASSERT_EQ(m, std::get<3>(*ref.begin()));
    forget(m);
    delete m;
  }
  EXPECT_EQ(fes.pop(), nullptr);
}

// clear() deletes what is scheduled, also right after a pop, and leaves a
// set that works as new.
TEST(FutureEventSetTest, ClearDeletesScheduledMessagesAndTheSetStaysUsable) {
  kittest::resetSimulation();
  const long before = kit::Message::presentCount();
  kit::FutureEventSet fes;
  for (int i = 0; i < 10; ++i) fes.insert(new kit::Message("m"), i);
  kit::Message* first = fes.pop();
  fes.clear();
  EXPECT_TRUE(fes.empty());
  EXPECT_EQ(kit::Message::presentCount(), before + 1);
  fes.insert(first, 3.0);
  auto* early = new kit::Message("early");
  fes.insert(early, 1.0);
  EXPECT_EQ(fes.size(), 2);
  EXPECT_EQ(fes.pop(), early);
  EXPECT_EQ(fes.pop(), first);
  delete early;
  delete first;
  EXPECT_EQ(kit::Message::presentCount(), before);
}

}  // namespace
