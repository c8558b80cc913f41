#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "kit/Error.h"
#include "kit/FutureEventSet.h"
#include "kit/Message.h"
#include "kit/Module.h"
#include "kit/ModuleType.h"
#include "kit/Rng.h"
#include "kit/Simulation.h"
#include "tests/kit/test_network_helper.h"

namespace {

std::vector<std::string> journal;

// Records every message it handles as "name@time" and deletes it.
class Recorder : public kit::SimpleModule {
 public:
  void handleMessage(kit::Message* msg) override {
    journal.push_back(std::string(msg->name()) + "@" + std::to_string(simTime()));
    delete msg;
  }
};

const kit::GateDecl kRecorderGates[] = {{"in", kit::Gate::INPUT}, {"vin", kit::Gate::INPUT, true}};

class SimulationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::registerModuleType("Recorder", kit::createModuleOf<Recorder>, {{}, kRecorderGates});
    kit::registerModuleType("Box", kit::createModuleOf<kit::CompoundModule>);
    kittest::resetSimulation();
    journal.clear();
    top = kittest::create("Box", "Top", nullptr);
    rec = static_cast<Recorder*>(kittest::create("Recorder", "rec", top));
  }
  void TearDown() override { kit::simulation.deleteNetwork(); }

  void scheduleAt(double t, const char* name, int prio = 0) {
    auto* m = new kit::Message(name);
    m->setPriority(prio);
    kit::simulation.setContextModule(rec);
    rec->scheduleAt(t, m);
    kit::simulation.setContextModule(nullptr);
  }

  kit::Module* top = nullptr;
  Recorder* rec = nullptr;
};

TEST_F(SimulationTest, OrderIsTimeThenPriorityThenSchedulingOrder) {
  scheduleAt(2.0, "late");
  scheduleAt(1.0, "p1-first", 1);
  scheduleAt(1.0, "p0", 0);
  scheduleAt(1.0, "p1-second", 1);
  scheduleAt(0.5, "early", 7);
  kittest::runAll();
  std::vector<std::string> expected = {"early@0.500000", "p0@1.000000", "p1-first@1.000000", "p1-second@1.000000",
                                       "late@2.000000"};
  EXPECT_EQ(journal, expected);
  EXPECT_EQ(kit::simulation.eventNumber(), 5);
}

TEST_F(SimulationTest, CancelAndRescheduleKeepOrderAndRefuseDoubleScheduling) {
  auto* m = new kit::Message("timer");
  kit::simulation.setContextModule(rec);
  rec->scheduleAt(1.0, m);
  EXPECT_TRUE(m->isScheduled());
  try {
    rec->scheduleAt(2.0, m);
    FAIL() << "double scheduling accepted";
  } catch (const kit::RuntimeError& e) {
    EXPECT_NE(std::string(e.what()).find("currently scheduled"), std::string::npos) << e.what();
  }
  EXPECT_EQ(rec->cancelEvent(m), m);
  EXPECT_FALSE(m->isScheduled());
  EXPECT_EQ(rec->cancelEvent(m), m);  // harmless when not scheduled
  rec->scheduleAt(3.0, m);
  kit::simulation.setContextModule(nullptr);
  scheduleAt(2.0, "other");
  kittest::runAll();
  std::vector<std::string> expected = {"other@2.000000", "timer@3.000000"};
  EXPECT_EQ(journal, expected);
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
  const Phase phases[] = {{20000, 6, 2, 1, 1}, {15000, 3, 1, 5, 1}, {8000, 6, 2, 1, 1},
                          {15000, 2, 1, 6, 1}, {30000, 3, 5, 1, 1}};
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

TEST_F(SimulationTest, DeletingAScheduledMessageRemovesItFromTheEventSet) {
  auto* m = new kit::Message("doomed");
  kit::simulation.setContextModule(rec);
  rec->scheduleAt(1.0, m);
  kit::simulation.setContextModule(nullptr);
  scheduleAt(2.0, "kept");
  delete m;
  kittest::runAll();
  EXPECT_EQ(journal, std::vector<std::string>{"kept@2.000000"});
}

}  // namespace
