// The simulation: the order of events, cancelling, rescheduling and deleting
// scheduled messages; and its event loop, step() and run() with their stop
// rules and observer.
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/Error.h"
#include "kit/EventObserver.h"
#include "kit/Message.h"
#include "kit/Module.h"
#include "kit/ModuleType.h"
#include "kit/RunLimits.h"
#include "kit/Simulation.h"
#include "tests/error_text.h"
#include "tests/kit/KitTest_helper.h"

namespace {

// Shared by every Recorder; SetUp clears it so each test sees only its own entries.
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

  // rec is made the context module only around this call, the same way the tests do it when they
  // call scheduleAt on rec directly.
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

// Time decides first, so "early" at 0.5 runs before the others despite priority 7. At 1.0 the
// lower priority value runs first (p0), and the two priority-1 messages run in the order they were
// scheduled. Five events are handled in all.
TEST_F(SimulationTest, OrderIsTimeThenPriorityThenSchedulingOrder) {
  scheduleAt(2.0, "late");
  scheduleAt(1.0, "p1-first", 1);
  scheduleAt(1.0, "p0", 0);
  scheduleAt(1.0, "p1-second", 1);
  scheduleAt(0.5, "early", 7);
  kittest::runAll();
  // std::to_string prints six decimals, hence "0.500000".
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
  // The error text is checked only for the substring.
  const std::string error = testsupport::errorOf([&] { rec->scheduleAt(2.0, m); });
  EXPECT_NE(error.find("currently scheduled"), std::string::npos) << error;
  EXPECT_EQ(rec->cancelEvent(m), m);
  EXPECT_FALSE(m->isScheduled());
  // Cancelling an unscheduled message returns it and changes nothing.
  EXPECT_EQ(rec->cancelEvent(m), m);  // harmless when not scheduled
  // Once cancelled, the message can be scheduled again, and it runs after "other" at 2.0.
  rec->scheduleAt(3.0, m);
  kit::simulation.setContextModule(nullptr);
  scheduleAt(2.0, "other");
  kittest::runAll();
  std::vector<std::string> expected = {"other@2.000000", "timer@3.000000"};
  EXPECT_EQ(journal, expected);
}

TEST_F(SimulationTest, DeletingAScheduledMessageRemovesItFromTheEventSet) {
  auto* m = new kit::Message("doomed");
  kit::simulation.setContextModule(rec);
  rec->scheduleAt(1.0, m);
  kit::simulation.setContextModule(nullptr);
  scheduleAt(2.0, "kept");
  // Deleting the message while scheduled takes it out of the event set, so runAll handles only
  // "kept".
  delete m;
  kittest::runAll();
  EXPECT_EQ(journal, std::vector<std::string>{"kept@2.000000"});
}

}  // namespace

// ---- the event loop ----

namespace {

using Reason = kit::RunEnd::Reason;

std::vector<std::string> handled;

// Records the name of every message it handles and deletes it.  A message
// named "signal" sets the stop request, as the signal handler would.
class Sink : public kit::SimpleModule {
 public:
  void handleMessage(kit::Message* msg) override {
    handled.push_back(msg->name());
    // stopRequested is static, so the run loop sees it once this handler returns.
    if (std::string(msg->name()) == "signal") kit::Simulation::stopRequested = 1;
    delete msg;
  }
};

class RunLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::registerModuleType("RunLoopSink", kit::createModuleOf<Sink>);
    kittest::resetSimulation();
    handled.clear();
    sink = kittest::create("RunLoopSink", "sink", nullptr);
  }
  void TearDown() override {
    // The static flag outlives the test, so it is reset here.
    kit::Simulation::stopRequested = 0;
    kit::simulation.deleteNetwork();
  }
  // Events named by their times: "t=9.5".
  void scheduleAt(const std::vector<double>& times) {
    for (double t : times) schedule(t, "t=" + format(t));
  }
  void schedule(double t, const std::string& name) {
    kit::simulation.schedule(new kit::Message(name.c_str()), t, sink, nullptr, sink->id());
  }
  // Trims trailing zeros and then a bare point: 9.5 gives "9.500000" and then "9.5"; 10 gives
  // "10.000000", then "10.", then "10".
  static std::string format(double t) {
    std::string s = std::to_string(t);
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
    return s;
  }

  kit::Module* sink = nullptr;
};

TEST_F(RunLoopTest, LimitsStopAfterTheEventThatReachesThem) {
  const double none = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    std::vector<double> events;
    double simTimeLimit;
    long eventLimit;
    double horizon;
    std::vector<std::string> handled;
    Reason reason;
    double clockAfter;  // what finish() would see
  };
  // A limit of 0 means no limit, and infinity means no horizon. Limits are checked after each
  // event, once the clock has moved to the next event's time. With events at 5, 10 and 11 and a
  // limit of 10, t=5 is handled, the clock moves to 10 and the run stops without handling t=10. A
  // first event beyond the limit is still handled. A horizon stops before the first event past it,
  // even when that is the first event.
  const Case cases[] = {
      {"event before and after the limit", {9.5, 10.2}, 10, 0, none, {"t=9.5"}, Reason::SIM_TIME_LIMIT, 10.2},
      {"event exactly at the limit", {5, 10, 11}, 10, 0, none, {"t=5"}, Reason::SIM_TIME_LIMIT, 10},
      {"first event beyond the limit", {12, 13}, 10, 0, none, {"t=12"}, Reason::SIM_TIME_LIMIT, 13},
      {"last event before the limit", {1, 2}, 10, 0, none, {"t=1", "t=2"}, Reason::NO_MORE_EVENTS, 2},
      {"empty event set", {}, 10, 0, none, {}, Reason::NO_MORE_EVENTS, 0},
      {"event limit", {1, 2, 3}, 0, 2, none, {"t=1", "t=2"}, Reason::EVENT_LIMIT, 3},
      {"time limit before event limit", {1, 2, 3}, 2, 1, none, {"t=1"}, Reason::SIM_TIME_LIMIT, 2},
      {"horizon handles the event on it", {1, 2, 2.5}, 0, 0, 2, {"t=1", "t=2"}, Reason::HORIZON, 2.5},
      {"horizon before the first event", {3}, 0, 0, 2, {}, Reason::HORIZON, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh simulation and sink of its own, on top of the fixture's own SetUp and
    // TearDown.
    SetUp();
    scheduleAt(c.events);
    kit::RunLimits limits;
    limits.simTimeLimit = c.simTimeLimit;
    limits.eventLimit = c.eventLimit;
    limits.horizon = c.horizon;
    const kit::RunEnd end = kit::simulation.run(limits);
    EXPECT_EQ(handled, c.handled);
    EXPECT_EQ(end.reason, c.reason);
    EXPECT_EQ(kit::simulation.simTime(), c.clockAfter);
    // The event number counts only the events handled.
    EXPECT_EQ(kit::simulation.eventNumber(), static_cast<long>(c.handled.size()));
    TearDown();
  }
}

TEST_F(RunLoopTest, TextsOfTheStopReasons) {
  scheduleAt({1, 2});
  kit::RunLimits limits;
  limits.simTimeLimit = 2;
  // The first run stops when the clock reaches 2 after handling t=1. The second run, with no
  // limits, handles t=2 and ends when no events are left.
  EXPECT_STREQ(kit::simulation.run(limits).text, "Simulation time limit reached -- simulation stopped");
  EXPECT_STREQ(kit::simulation.run({}).text, "No more events -- simulation ended");
}

TEST_F(RunLoopTest, StopRequestEndsTheLoopAfterTheCurrentEvent) {
  scheduleAt({1});
  schedule(2, "signal");
  scheduleAt({3});
  const kit::RunEnd end = kit::simulation.run({});
  EXPECT_EQ(end.reason, Reason::STOP_REQUEST);
  EXPECT_STREQ(end.text, "SIGINT or SIGTERM received, exiting");
  EXPECT_EQ(handled, (std::vector<std::string>{"t=1", "signal"}));
  // The event at 3 is not handled, yet the clock has moved to its time.
  EXPECT_EQ(kit::simulation.simTime(), 3);
}

TEST_F(RunLoopTest, RulesComeAfterTheLimitsAndBeforeTheStopRequest) {
  // All hold after the event "signal" at 2: the first in the order wins.
  struct Case {
    double simTimeLimit;
    bool ruleHolds;
    Reason reason;
    const char* text;
  };
  // After "signal" at 2 the clock moves to 3. A time limit of 3 wins without the rule being asked;
  // otherwise the rule is asked once and, if it holds, ends the run with its name as the text;
  // otherwise the stop request ends it.
  const Case cases[] = {
      {3, true, Reason::SIM_TIME_LIMIT, "Simulation time limit reached -- simulation stopped"},
      {0, true, Reason::RULE, "wall clock"},
      {0, false, Reason::STOP_REQUEST, "SIGINT or SIGTERM received, exiting"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SetUp();
    schedule(2, "signal");
    scheduleAt({3});
    kit::RunLimits limits;
    limits.simTimeLimit = c.simTimeLimit;
    int calls = 0;
    limits.rules.push_back({"wall clock", [&] {
                              ++calls;
                              return c.ruleHolds;
                            }});
    const kit::RunEnd end = kit::simulation.run(limits);
    EXPECT_EQ(end.reason, c.reason);
    EXPECT_STREQ(end.text, c.text);
    EXPECT_EQ(handled, std::vector<std::string>{"signal"});
    EXPECT_EQ(calls, c.simTimeLimit != 0 ? 0 : 1);
    TearDown();
  }
}

// step handles one event and moves the clock to the next pending time. The second step handles t=4
// and leaves the clock at 4. The third returns false with nothing left.
TEST_F(RunLoopTest, StepDeliversOneEventAndMovesTheClockToTheNext) {
  scheduleAt({1, 4});
  EXPECT_TRUE(kit::simulation.step());
  EXPECT_EQ(handled, std::vector<std::string>{"t=1"});
  EXPECT_EQ(kit::simulation.simTime(), 4);
  EXPECT_EQ(kit::simulation.eventNumber(), 1);
  EXPECT_TRUE(kit::simulation.step());
  EXPECT_EQ(kit::simulation.simTime(), 4);  // nothing pending: the clock stays
  EXPECT_FALSE(kit::simulation.step());
  EXPECT_EQ(kit::simulation.eventNumber(), 2);
}

// Writes what it sees of the simulation around every event.
class Watcher : public kit::EventObserver {
 public:
  // Before a handler, the event number counts only the earlier events.
  void beforeEvent(kit::Message* msg) override {
    seen.push_back("before " + std::string(msg->name()) + " #" + std::to_string(kit::simulation.eventNumber()) +
                   " T=" + tenths(kit::simulation.simTime()));
  }
  // After a handler, the count includes this event and the clock already shows the next event's
  // time: 25 after t=1.
  void afterEvent() override {
    seen.push_back("after #" + std::to_string(kit::simulation.eventNumber()) +
                   " T=" + tenths(kit::simulation.simTime()));
  }
  // The time in tenths, exact for the times used here.
  static std::string tenths(double t) { return std::to_string(static_cast<int>(t * 10)); }
  std::vector<std::string> seen;
};

TEST_F(RunLoopTest, ObserverSeesEachEventBeforeAndAfterItsHandler) {
  scheduleAt({1, 2.5});
  Watcher watcher;
  kit::simulation.run({}, &watcher);
  EXPECT_EQ(watcher.seen,
            (std::vector<std::string>{"before t=1 #0 T=10", "after #1 T=25", "before t=2.5 #1 T=25", "after #2 T=25"}));
}

}  // namespace
