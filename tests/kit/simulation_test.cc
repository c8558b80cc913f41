#include <algorithm>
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

const kit::InterfaceItem kRecorderIface[] = {{'G', "in", "I"}, {'G', "vin[]", "I"}, {'E', nullptr, nullptr}};
const kit::InterfaceItem kEmpty[] = {{'E', nullptr, nullptr}};

class SimulationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::registerModuleType("Recorder", kit::createModuleOf<Recorder>, kRecorderIface);
    kit::registerModuleType("Box", kit::createModuleOf<kit::CompoundModule>, kEmpty);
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
