// The MAC driven alone: a recording radio stands in for the Radio, and the
// test plays the Radio's indications and the Streams' data messages.
#include "model/MAC.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "kit/Error.h"
#include "model/Constants.h"
#include "tests/model/TournamentNet_helper.h"

namespace modeltest {
namespace {

using namespace model;

constexpr double T = CLOCK_TICK;

NetOptions macAlone(double epsilon = 0) {
  NetOptions o;
  o.numNodes = 1;
  o.realRadio = false;
  o.epsilon = epsilon;
  return o;
}

// Brings the node through its first synchronisation: the radio reports no
// carrier 5 ticks after start, so the node is ready (MAC_STATE_READY) at
// 24 + 1296 ticks.
void synchronise(TournamentNet& net) {
  net.toMac(0, MSG_TYPE_NO_CARRIER, 5 * T);
  net.runUntil(1320.5 * T);
  ASSERT_EQ(net.mac(0).currentState(), MAC::MAC_STATE_READY);
}

struct Command {
  double time;
  int kind;
};

// The commands a lone contender with priority p sends from its tournament
// reference r to the end of the cycle.
std::vector<Command> tournamentCommands(double r, int p) {
  std::vector<Command> c;
  for (int i = 0; i < 5; i++) {
    const bool dominant = (p & (1 << (4 - i))) == 0;
    c.push_back({r + (35 + 208 * i) * T, dominant ? MSG_TYPE_CARRIER_START : MSG_TYPE_RCV_CARRIER});
    c.push_back({r + (104 + 208 * i) * T, dominant ? MSG_TYPE_CARRIER_STOP : MSG_TYPE_RADIO_IDLE});
    c.push_back({r + (139 + 208 * i) * T, MSG_TYPE_RCV_CARRIER});
    c.push_back({r + (208 + 208 * i) * T, MSG_TYPE_RADIO_IDLE});
  }
  const double d = r + 1040 * T;
  c.push_back({d, MSG_TYPE_RCV_DATA});
  c.push_back({d + 69 * T, MSG_TYPE_DATA_MSG});
  c.push_back({d + 252 * T, MSG_TYPE_RCV_CARRIER});
  return c;
}

void expectCommands(const std::vector<Seen>& seen, const std::vector<Command>& expected) {
  ASSERT_EQ(seen.size(), expected.size());
  for (size_t i = 0; i < expected.size(); i++) {
    EXPECT_EQ(seen[i].kind, expected[i].kind) << "command " << i;
    EXPECT_NEAR(seen[i].time, expected[i].time, 1e-12) << "command " << i;
  }
}

// One whole cycle of an initiating node, from start-up to ready again, for
// both ways a tournament starts: a message queued after the idle wait
// (carrier at once, 20 ticks of switching) or during it (carrier when the
// idle timer fires, reference 26 ticks after the ready state's).
TEST(MacCycle, InitiatingNodeFollowsTheTimeline) {
  struct Case {
    const char* name;
    double queueAt;
    double carrierAt;
    double tournamentRef;
  };
  const Case cases[] = {
      {"queued after the idle wait", 1400 * T, 1400 * T, (1400 + 20 + 207) * T},
      {"queued during the idle wait", 1330 * T, 1340 * T, (1320 + 26 + 207) * T},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TournamentNet net(macAlone());
    synchronise(net);
    const int prio = 5;  // 00101: dominant in bits 0, 1 and 3
    net.queueData(0, prio, c.queueAt);
    const double r = c.tournamentRef;
    const double end = r + (1040 + 252 + 24 + 34) * T;  // ready again
    net.runUntil(end + 0.5 * T);

    std::vector<Command> expected = {{0, MSG_TYPE_RCV_CARRIER},
                                     {c.carrierAt, MSG_TYPE_RADIO_IDLE},
                                     {c.carrierAt, MSG_TYPE_CARRIER_START},
                                     {r, MSG_TYPE_CARRIER_STOP}};
    for (const Command& cmd : tournamentCommands(r, prio)) expected.push_back(cmd);
    expectCommands(net.fakeRadio(0).seen, expected);

    EXPECT_EQ(net.fakeRadio(0).seen[expected.size() - 2].priority, prio);
    EXPECT_EQ(net.mac(0).currentState(), MAC::MAC_STATE_READY);
    EXPECT_NEAR(net.mac(0).referenceTime(), end, 1e-12);
    EXPECT_EQ(net.mac(0).getPrio(), prio);  // kept after the tournament
    EXPECT_EQ(net.observer().transmissions(), 1);
    EXPECT_EQ(net.observer().tournaments(), 1);
    EXPECT_TRUE(net.mac(0).queue().empty());
    expectCleanTearDown(net);
  }
}

TEST(MacQueue, OrdersByPriorityLastQueuedFirstAndDropsBeyondTen) {
  TournamentNet net(macAlone());
  // In MAC_STATE_LISTEN the messages are only queued.
  net.queueData(0, 5, 1 * T, "a5");
  net.queueData(0, 2, 2 * T, "b2");
  net.queueData(0, 9, 3 * T, "c9");
  net.queueData(0, 2, 4 * T, "d2");
  net.runUntil(4.5 * T);
  const kit::Queue& q = net.mac(0).queue();
  ASSERT_EQ(q.length(), 4);
  EXPECT_STREQ(q.get(0)->name(), "d2");
  EXPECT_STREQ(q.get(1)->name(), "b2");
  EXPECT_STREQ(q.get(2)->name(), "a5");
  EXPECT_STREQ(q.get(3)->name(), "c9");

  for (int i = 0; i < 7; i++) net.queueData(0, 7, (5 + i) * T, "more");
  net.runUntil(12 * T);
  EXPECT_EQ(q.length(), 10);
  EXPECT_EQ(net.mac(0).currentState(), MAC::MAC_STATE_LISTEN);
  expectCleanTearDown(net);  // the dropped 11th was deleted, the ten go with the MAC
}

// A contender whose bit is 1 and that hears a carrier in sub-slot 1 repeats
// it, loses, and puts its message back at the head of its queue, in front of
// messages of equal priority; that put-back ignores the limit of ten.  The
// next tournament contends with the same message.
TEST(MacTournament, LoserRepeatsAndContendsAgainWithTheSameMessage) {
  TournamentNet net(macAlone());
  synchronise(net);
  net.queueData(0, 5, 1400 * T, "first");
  const double r = (1400 + 20 + 207) * T;
  // Bit 2 is 1 for priority 5: a carrier heard in its sub-slot 1.
  net.toMac(0, MSG_TYPE_CARRIER_DETECTED, r + (35 + 416 + 10) * T);
  for (int i = 0; i < 10; i++) net.queueData(0, 5, r + (500 + i) * T, "later");
  net.runUntil(r + 1041 * T);

  EXPECT_FALSE(net.mac(0).isWinner());
  EXPECT_FALSE(net.mac(0).isListener());
  const kit::Queue& q = net.mac(0).queue();
  ASSERT_EQ(q.length(), 11);
  EXPECT_STREQ(q.head()->name(), "first");

  // The dominant bit was repeated in sub-slot 2 of bit 2.
  const auto& seen = net.fakeRadio(0).seen;
  bool repeated = false;
  for (const Seen& s : seen) {
    if (s.kind == MSG_TYPE_CARRIER_START && std::fabs(s.time - (r + (139 + 416) * T)) < 1e-12) repeated = true;
  }
  EXPECT_TRUE(repeated);

  // A 12th message from the Streams is dropped while 11 wait.
  net.queueData(0, 5, r + 1100 * T, "dropped");
  net.runUntil(r + 1101 * T);
  EXPECT_EQ(q.length(), 11);

  // No data was handed over; the next tournament takes "first".
  const size_t before = net.fakeRadio(0).seen.size();
  for (size_t i = 0; i < before; i++) EXPECT_NE(seen[i].kind, MSG_TYPE_DATA_MSG);
  ASSERT_TRUE(net.runUntil([&] { return net.mac(0).tournamentsEntered() == 2; }, 1.0));
  EXPECT_EQ(q.length(), 10);
  ASSERT_TRUE(net.runUntil([&] { return net.observer().transmissions() == 1; }, 1.0));
  net.runUntil(net.now());  // deliver the hand-over
  EXPECT_EQ(net.fakeRadio(0).seen.back().kind, MSG_TYPE_DATA_MSG);
  EXPECT_EQ(net.fakeRadio(0).seen.back().name, "first");
  expectCleanTearDown(net);
}

// A node still waiting for silence watches a carrier: a no-carrier report
// before MAC_STATE_SOT_HEARD's deadline (193 ticks) sends it back to
// waiting, one after it is ignored and the heard carrier becomes a start of
// tournament 207 ticks after its detection, which the node joins as a
// listener.
TEST(MacSynchronisation, HeardCarrierCountsAsStartOfTournamentOnlyIfLongEnough) {
  struct Case {
    int noCarrierAfter;
    MAC::State expectedState;
    double expectedRef;  // ticks after the detection
  };
  const Case cases[] = {{192, MAC::MAC_STATE_SYNC_WAIT, 192}, {200, MAC::MAC_STATE_SLOT1_WAIT, 207}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.noCarrierAfter);
    TournamentNet net(macAlone());
    net.toMac(0, MSG_TYPE_NO_CARRIER, 5 * T);
    const double detected = 100 * T;
    net.toMac(0, MSG_TYPE_CARRIER_DETECTED, detected);
    net.toMac(0, MSG_TYPE_NO_CARRIER, detected + c.noCarrierAfter * T);
    net.runUntil(detected + 207.5 * T);
    EXPECT_EQ(net.mac(0).currentState(), c.expectedState);
    EXPECT_NEAR(net.mac(0).referenceTime(), detected + c.expectedRef * T, 1e-12);
    EXPECT_EQ(net.mac(0).tournamentsEntered(), c.expectedState == MAC::MAC_STATE_SLOT1_WAIT ? 1 : 0);
    if (c.expectedState == MAC::MAC_STATE_SLOT1_WAIT) {
      EXPECT_TRUE(net.mac(0).isListener());
      EXPECT_EQ(net.mac(0).getPrio(), 0xFFFF);
    }
    // The watching node never sends a carrier of its own.
    for (const Seen& s : net.fakeRadio(0).seen) EXPECT_NE(s.kind, MSG_TYPE_CARRIER_START);
    expectCleanTearDown(net);
  }
}

TEST(MacSynchronisation, EveryNoCarrierRestartsTheSilenceWait) {
  TournamentNet net(macAlone());
  net.toMac(0, MSG_TYPE_NO_CARRIER, 5 * T);
  net.toMac(0, MSG_TYPE_NO_CARRIER, 500 * T);
  net.runUntil(1320.5 * T);
  EXPECT_EQ(net.mac(0).currentState(), MAC::MAC_STATE_SYNC_WAIT);
  ASSERT_TRUE(net.runUntil([&] { return net.mac(0).currentState() == MAC::MAC_STATE_READY; }, 1.0));
  EXPECT_NEAR(net.now(), (500 + 1296) * T, 1e-12);
  expectCleanTearDown(net);
}

// The node counts its tournaments; the 100th sends it back to MAC_STATE_INIT:
// carrier sensing, priority forgotten, listening again.  Only the end of the
// listening period by its timer resets the count.
TEST(MacSynchronisation, HundredthTournamentLeadsToResynchronisation) {
  TournamentNet net(macAlone());
  synchronise(net);
  for (int k = 1; k <= 100; k++) {
    net.queueData(0, 3, net.now());
    ASSERT_TRUE(net.runUntil([&] { return net.observer().tournaments() == k; }, 10.0)) << k;
    if (k < 100) {
      ASSERT_TRUE(net.runUntil([&] { return net.mac(0).currentState() == MAC::MAC_STATE_READY; }, 10.0));
    }
  }
  const double resync = net.now();
  net.runUntil(resync);  // deliver the commands of that event
  EXPECT_EQ(net.mac(0).currentState(), MAC::MAC_STATE_LISTEN);
  EXPECT_EQ(net.mac(0).getPrio(), 0xFFFF);
  EXPECT_EQ(net.mac(0).tournamentsSinceSynchronisation(), 100);
  EXPECT_EQ(net.fakeRadio(0).seen.back().kind, MSG_TYPE_RCV_CARRIER);
  EXPECT_EQ(net.fakeRadio(0).seen.back().time, resync);
  EXPECT_EQ(net.observer().transmissions(), 100);

  // No report before the listening timer: the node stays in MAC_STATE_LISTEN.
  net.runUntil(resync + 100 * T);
  EXPECT_EQ(net.mac(0).currentState(), MAC::MAC_STATE_LISTEN);
  // A late no-carrier report ends it without resetting the count.
  net.toMac(0, MSG_TYPE_NO_CARRIER, resync + 200 * T);
  net.runUntil(resync + 201 * T);
  EXPECT_EQ(net.mac(0).currentState(), MAC::MAC_STATE_SYNC_WAIT);
  EXPECT_EQ(net.mac(0).tournamentsSinceSynchronisation(), 100);
  expectCleanTearDown(net);
}

// A ready node (MAC_STATE_READY) or a post-waiting node (MAC_STATE_POST_WAIT)
// that detects a carrier drops its pending timer, re-bases and starts its
// own carrier at once (a listener when its queue is empty); the carrier
// lasts 207 ticks and its end is the tournament's reference.
TEST(MacTournament, ReadyOrPostWaitingNodeJoinsAHeardStartOfTournament) {
  struct Case {
    const char* name;
    bool tournamentFirst;
    double detectAt;
  };
  // Without data: ready at 1320, idle timer pending until 1340.  After a
  // tournament started by data queued at 1400: MAC_STATE_POST_WAIT from r + 1316 to
  // r + 1350, r = 1627.
  const Case cases[] = {{"ready, idle timer pending", false, 1330 * T}, {"post-waiting", true, (1627 + 1316 + 10) * T}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TournamentNet net(macAlone());
    synchronise(net);
    if (c.tournamentFirst) net.queueData(0, 5, 1400 * T);
    net.runUntil(c.detectAt - 0.5 * T);
    ASSERT_EQ(net.mac(0).currentState(), c.tournamentFirst ? MAC::MAC_STATE_POST_WAIT : MAC::MAC_STATE_READY);
    const size_t before = net.fakeRadio(0).seen.size();
    net.toMac(0, MSG_TYPE_CARRIER_DETECTED, c.detectAt);
    net.runUntil(c.detectAt + (207 + 35 + 0.5) * T);

    const auto& seen = net.fakeRadio(0).seen;
    ASSERT_EQ(seen.size(), before + 4);
    expectCommands(std::vector<Seen>(seen.begin() + static_cast<long>(before), seen.end()),
                   {{c.detectAt, MSG_TYPE_RADIO_IDLE},
                    {c.detectAt, MSG_TYPE_CARRIER_START},
                    {c.detectAt + 207 * T, MSG_TYPE_CARRIER_STOP},
                    {c.detectAt + (207 + 35) * T, MSG_TYPE_RCV_CARRIER}});
    EXPECT_EQ(net.mac(0).currentState(), MAC::MAC_STATE_SLOT1);
    EXPECT_NEAR(net.mac(0).referenceTime(), c.detectAt + 207 * T, 1e-12);
    EXPECT_TRUE(net.mac(0).isListener());
    EXPECT_EQ(net.mac(0).tournamentsEntered(), c.tournamentFirst ? 2 : 1);
    expectCleanTearDown(net);
  }
}

// The decided tournament (MAC_STATE_RESULT) ignores every input it does not
// name, timer kinds of other states included: the winner still hands over
// its message 69 ticks after the result.
TEST(MacTournament, ResultStateIgnoresWhatItDoesNotName) {
  TournamentNet net(macAlone());
  synchronise(net);
  net.queueData(0, 5, 1400 * T);
  const double d = (1400 + 20 + 207 + 1040) * T;  // the result's reference
  const int strays[] = {MSG_TYPE_CARRIER_DETECTED, MSG_TYPE_SYNC_TIMEOUT, MSG_TYPE_DATA_MSG, MSG_TYPE_TX_END};
  for (int k = 0; k < 4; k++) net.toMac(0, strays[k], d + (10 + k) * T);
  net.runUntil(d + 20 * T);
  ASSERT_EQ(net.mac(0).currentState(), MAC::MAC_STATE_RESULT);
  ASSERT_TRUE(net.runUntil([&] { return net.observer().transmissions() == 1; }, d + 70 * T));
  EXPECT_NEAR(net.now(), d + 69 * T, 1e-12);
  EXPECT_EQ(net.mac(0).currentState(), MAC::MAC_STATE_DATA_PHASE);
  expectCleanTearDown(net);
}

// A data-end report in the ready state sends the node back to waiting for
// silence from that moment, also while the idle timer is still pending.
TEST(MacSynchronisation, DataEndWhenReadyRestartsTheSilenceWait) {
  const double reports[] = {1330 * T, 1350 * T};  // idle timer pending until 1340
  for (double at : reports) {
    SCOPED_TRACE(at / T);
    TournamentNet net(macAlone());
    synchronise(net);
    net.toMac(0, MSG_TYPE_DATA_END, at);
    net.runUntil(at);
    EXPECT_EQ(net.mac(0).currentState(), MAC::MAC_STATE_SYNC_WAIT);
    EXPECT_NEAR(net.mac(0).referenceTime(), at, 1e-12);
    ASSERT_TRUE(net.runUntil([&] { return net.mac(0).currentState() == MAC::MAC_STATE_READY; }, 1.0));
    EXPECT_NEAR(net.now(), at + 1296 * T, 1e-12);
    expectCleanTearDown(net);
  }
}

// The clock deviation of a wait of n clock ticks: (n - 1) x k x CLOCK_TICK
// for a constant k; for a random expression one draw per tick.
TEST(MacClock, DeviationPerClockTick) {
  const double wait = 24 * T;  // the first timer, armed at time 0
  const int ticks = static_cast<int>(wait / T + 1.0);
  {
    TournamentNet net(macAlone(0.001));
    net.toMac(0, MSG_TYPE_NO_CARRIER, 5 * T);
    net.runUntil(25 * T);
    ASSERT_EQ(net.mac(0).currentState(), MAC::MAC_STATE_SYNC_WAIT);
    EXPECT_DOUBLE_EQ(net.mac(0).referenceTime(), wait + (ticks - 1) * 0.001 * T);
    expectCleanTearDown(net);
  }
  {
    NetOptions o = macAlone();
    o.randomEpsilon = true;
    TournamentNet net(o);
    EXPECT_EQ(net.rng().numDrawn(), static_cast<uint64_t>(ticks));
    net.toMac(0, MSG_TYPE_NO_CARRIER, 5 * T);
    net.runUntil(25 * T);
    ASSERT_EQ(net.mac(0).currentState(), MAC::MAC_STATE_SYNC_WAIT);
    const double deviation = net.mac(0).referenceTime() - wait;
    EXPECT_NE(deviation, 0.0);
    EXPECT_LE(std::fabs(deviation), ticks * 0.00001 * T);
    expectCleanTearDown(net);
  }
}

// Tear-down in the middle of a tournament (sendMsg held) and right after
// the hand-over to the radio deletes every message exactly once.
TEST(MacTearDown, DeletesHeldAndQueuedMessagesOnce) {
  const double r = (1400 + 20 + 207) * T;
  const double stops[] = {r + 10 * T, r + (1040 + 69) * T + 1e-9};
  for (double stop : stops) {
    TournamentNet net(macAlone());
    synchronise(net);
    net.queueData(0, 5, 1400 * T);
    net.queueData(0, 5, 1500 * T);
    net.runUntil(stop);
    EXPECT_EQ(net.mac(0).queue().length(), 1);
    expectCleanTearDown(net);
  }
}

TEST(MacAssertions, StopTheRunWithTheConditionText) {
  struct Case {
    const char* name;
    std::function<void(TournamentNet&)> act;
    const char* text;
  };
  const Case cases[] = {
      {"data message before synchronisation", [](TournamentNet& n) { n.toMac(0, MSG_TYPE_DATA_MSG, T); }, "FALSE"},
      {"timer kind the state does not arm", [](TournamentNet& n) { n.toMac(0, MSG_TYPE_SOT_TIMEOUT, T); }, "FALSE"},
      {"non-data message from a stream", [](TournamentNet& n) { n.queueData(0, 1, T)->setKind(MSG_TYPE_CARRIER_ON); },
       "msg->kind() == MSG_TYPE_DATA_MSG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TournamentNet net(macAlone());
    c.act(net);
    expectAssertion([&] { net.runUntil(2 * T); }, c.text, "MAC");
  }
}

// The line in `file` (relative to the source tree) that holds `text`, or 0.
int sourceLineOf(const std::string& file, const std::string& text) {
  std::ifstream in(std::string(ZORVIN_SOURCE_DIR) + "/" + file);
  std::string line;
  for (int n = 1; std::getline(in, line); n++) {
    if (line.find(text) != std::string::npos) return n;
  }
  return 0;
}

// A network without Observer stops at the first module that looks it up,
// and the assertion names that module's source and the line of its look-up,
// not the line of the shared look-up code.
TEST(MacAssertions, MissingObserver) {
  struct Case {
    bool realMac;
    const char* source;
    const char* file;
  };
  const Case cases[] = {{true, "MAC", "model/MAC.cc"}, {false, "Radio", "model/Radio.cc"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    NetOptions o = macAlone();
    o.withObserver = false;
    o.realMac = c.realMac;
    o.realRadio = true;
    TournamentNet net(o, false);
    const int line = sourceLineOf(c.file, std::string("Observer::find(\"") + c.source + "\")");
    ASSERT_GT(line, 0);
    try {
      net.initialize();
      ADD_FAILURE() << "no assertion";
    } catch (const kit::RuntimeError& e) {
      EXPECT_EQ(std::string(e.what()), "User error: ASSERT: condition observer != NULL false, " +
                                           std::string(c.source) + " line " + std::to_string(line));
    }
  }
}

}  // namespace
}  // namespace modeltest
