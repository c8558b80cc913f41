// The Radio driven alone: a recording MAC stands in for the MAC, the test
// medium records what the radio puts on the medium, and the test plays the
// MAC's commands and the arrivals from the medium.
#include "model/Radio.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kit/Distributions.h"
#include "kit/Rng.h"
#include "model/Constants.h"
#include "tests/model/TournamentNet_helper.h"

namespace modeltest {
namespace {

using namespace model;

NetOptions radioAlone() {
  NetOptions o;
  o.numNodes = 1;
  o.realMac = false;
  return o;
}

kit::Message* dataMessage(int priority = 3, long length = 128) {
  auto* m = new kit::Message(MSG_NAME_STREAM_DATA, MSG_TYPE_DATA_MSG);
  m->setPriority(priority);
  m->setLength(length);
  return m;
}

// From a receiving state a transmission leaves after the 0.000192 s
// turnaround; from idle it leaves at once.  The air time of a data message
// runs from the command: (128 + 4) x 0.000032 = 0.004224 s.
TEST(RadioTiming, TurnaroundAndAirTime) {
  struct Case {
    const char* name;
    bool idleFirst;
    int command;
    double leavesAfter;
  };
  const Case cases[] = {
      {"data from receive mode", false, MSG_TYPE_DATA_MSG, 0.000192},
      {"data from idle", true, MSG_TYPE_DATA_MSG, 0},
      {"carrier from receive mode", false, MSG_TYPE_CARRIER_START, 0.000192},
      {"carrier from idle", true, MSG_TYPE_CARRIER_START, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TournamentNet net(radioAlone());
    const double t0 = 0.001;
    if (c.idleFirst) net.toRadioFromMac(0, MSG_TYPE_RADIO_IDLE, t0);
    if (c.command == MSG_TYPE_DATA_MSG) {
      net.toRadioFromMac(0, dataMessage(), t0);
    } else {
      net.toRadioFromMac(0, c.command, t0);
    }
    net.runUntil(t0);
    EXPECT_EQ(net.radio(0).currentState(), Radio::RADIO_STATE_TX);
    net.runUntil(0.1);

    const auto& sent = net.air(0).sent;
    ASSERT_GE(sent.size(), 1u);
    EXPECT_EQ(sent[0].kind, c.command == MSG_TYPE_DATA_MSG ? MSG_TYPE_DATA_MSG : MSG_TYPE_CARRIER_ON);
    EXPECT_DOUBLE_EQ(sent[0].time, t0 + c.leavesAfter);
    if (c.command == MSG_TYPE_DATA_MSG) {
      EXPECT_EQ(sent[0].priority, 3);
      ASSERT_EQ(sent.size(), 2u);
      EXPECT_EQ(sent[1].kind, MSG_TYPE_TX_END);
      EXPECT_DOUBLE_EQ(sent[1].time, t0 + 0.004224);
      ASSERT_EQ(net.fakeMac(0).seen.size(), 1u);
      EXPECT_EQ(net.fakeMac(0).seen[0].kind, MSG_TYPE_TX_END);
      EXPECT_DOUBLE_EQ(net.fakeMac(0).seen[0].time, t0 + 0.004224);
      EXPECT_EQ(net.radio(0).currentState(), Radio::RADIO_STATE_TX_MODE);
    } else {
      EXPECT_EQ(sent.size(), 1u);
      EXPECT_TRUE(net.fakeMac(0).seen.empty());
    }
    expectCleanTearDown(net);
  }
}

// What reaches the MAC for a sequence of arrivals from the medium, after a
// receive-mode command at time 0.  Every copy from the medium has the node's
// own Air as sender.
TEST(RadioReception, NotificationsAndCollisions) {
  struct Arrival {
    double time;
    int kind;
  };
  struct Case {
    const char* name;
    int mode;
    std::vector<Arrival> arrivals;
    std::vector<int> toMac;
    int collisions;
  };
  const int DATA = MSG_TYPE_DATA_MSG, END = MSG_TYPE_TX_END, ON = MSG_TYPE_CARRIER_ON, OFF = MSG_TYPE_CARRIER_OFF;
  const Case cases[] = {
      {"one data message", MSG_TYPE_RCV_DATA, {{1e-3, DATA}, {5e-3, END}}, {DATA, MSG_TYPE_DATA_END}, 0},
      {"two overlapping data messages",
       MSG_TYPE_RCV_DATA,
       {{1e-3, DATA}, {2e-3, DATA}, {5e-3, END}, {6e-3, END}},
       {DATA, MSG_TYPE_COLLISION},
       1},
      {"carrier, then data", MSG_TYPE_RCV_DATA, {{1e-3, ON}, {2e-3, DATA}}, {MSG_TYPE_COLLISION}, 1},
      {"data while sensing counts as carrier",
       MSG_TYPE_RCV_CARRIER,
       {{1e-3, DATA}, {5e-3, END}},
       {MSG_TYPE_NO_CARRIER, MSG_TYPE_CARRIER_DETECTED, MSG_TYPE_NO_CARRIER},
       0},
      {"second carrier changes nothing, first carrier-off ends it",
       MSG_TYPE_RCV_CARRIER,
       {{1e-3, ON}, {1.6e-3, ON}, {2e-3, OFF}, {2.5e-3, OFF}},
       {MSG_TYPE_NO_CARRIER, MSG_TYPE_CARRIER_DETECTED, MSG_TYPE_NO_CARRIER},
       0},
      {"carrier-off cancels a pending sensing", MSG_TYPE_RCV_CARRIER, {{1e-4, OFF}}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TournamentNet net(radioAlone());
    net.toRadioFromMac(0, c.mode, 0);
    for (const Arrival& a : c.arrivals) net.toRadioFromAir(0, a.kind, a.time, 7);
    net.runUntil(0.1);
    EXPECT_EQ(net.fakeMac(0).kinds(), c.toMac);
    EXPECT_EQ(net.observer().collisions(), c.collisions);
    EXPECT_EQ(net.radio(0).currentState(), Radio::RADIO_STATE_RX_MODE);
    for (const Seen& s : net.fakeMac(0).seen) {
      if (s.kind == DATA) {
        EXPECT_EQ(s.priority, 7);  // the received copy is passed up
      }
    }
    EXPECT_TRUE(net.air(0).sent.empty());
    expectCleanTearDown(net);
  }
}

// A receive-mode command after the own transmission: for 0.000192 s nothing
// from the medium reaches the MAC; then sensing starts.
TEST(RadioReception, TurnaroundFromTransmitToReceive) {
  struct Case {
    int mode;
    std::vector<int> toMac;
  };
  const Case cases[] = {{MSG_TYPE_RCV_DATA, {MSG_TYPE_DATA_MSG}}, {MSG_TYPE_RCV_CARRIER, {MSG_TYPE_NO_CARRIER}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    TournamentNet net(radioAlone());
    net.toRadioFromMac(0, MSG_TYPE_CARRIER_START, 0);
    net.toRadioFromMac(0, MSG_TYPE_CARRIER_STOP, 1e-3);
    const double t = 2e-3;
    net.toRadioFromMac(0, c.mode, t);
    net.toRadioFromAir(0, MSG_TYPE_DATA_MSG, t + 0.0001);  // during the turnaround: dropped
    if (c.mode == MSG_TYPE_RCV_DATA) net.toRadioFromAir(0, MSG_TYPE_DATA_MSG, t + 0.00025);
    net.runUntil(t + 0.000192 - 1e-9);
    EXPECT_EQ(net.radio(0).currentState(), Radio::RADIO_STATE_TX_MODE);
    net.runUntil(0.1);
    EXPECT_EQ(net.fakeMac(0).kinds(), c.toMac);
    const double at = net.fakeMac(0).seen.at(0).time;
    if (c.mode == MSG_TYPE_RCV_DATA) {
      EXPECT_DOUBLE_EQ(at, t + 0.00025);  // passed up at once
    } else {
      EXPECT_GE(at, t + 0.000192 + 0.000128);
      EXPECT_LE(at, t + 0.000192 + 0.00048);
    }
    expectCleanTearDown(net);
  }
}

TEST(RadioTransmission, ReceiveCommandDuringTransmissionCancelsItsEnd) {
  TournamentNet net(radioAlone());
  net.toRadioFromMac(0, dataMessage(), 0);
  net.toRadioFromMac(0, MSG_TYPE_RCV_DATA, 1e-3);
  net.runUntil(1e-3);
  EXPECT_EQ(net.radio(0).currentState(), Radio::RADIO_STATE_RX_MODE);
  net.runUntil(0.1);
  EXPECT_TRUE(net.fakeMac(0).seen.empty());
  ASSERT_EQ(net.air(0).sent.size(), 1u);
  EXPECT_EQ(net.air(0).sent[0].kind, MSG_TYPE_DATA_MSG);
  expectCleanTearDown(net);
}

// The sensing delay is a triangular draw from the radio's stream 0, taken at
// every request, also when a pending timer makes the request be dropped;
// the pending timer keeps its time.
TEST(RadioSensing, DelayIsDrawnAtEveryRequest) {
  TournamentNet net(radioAlone());
  kit::MersenneTwister reference(1);
  const double first = kit::triang(reference, 0.000128, 0.000155, 0.00048);
  net.toRadioFromMac(0, MSG_TYPE_RCV_CARRIER, 0);
  net.toRadioFromAir(0, MSG_TYPE_CARRIER_ON, 0.00001);
  net.runUntil(0.00001);
  EXPECT_EQ(net.rng().numDrawn(), 2u);
  net.runUntil(0.1);
  ASSERT_EQ(net.fakeMac(0).kinds(), std::vector<int>{MSG_TYPE_CARRIER_DETECTED});
  EXPECT_DOUBLE_EQ(net.fakeMac(0).seen[0].time, first);
  expectCleanTearDown(net);
}

TEST(RadioAssertions, StopTheRunWithTheConditionText) {
  struct Case {
    const char* name;
    std::function<void(TournamentNet&)> act;
    const char* text;
  };
  const Case cases[] = {
      {"carrier stop while not transmitting", [](TournamentNet& n) { n.toRadioFromMac(0, MSG_TYPE_CARRIER_STOP, 0); },
       "state == RADIO_STATE_TX"},
      {"idle while transmitting",
       [](TournamentNet& n) {
         n.toRadioFromMac(0, MSG_TYPE_CARRIER_START, 0);
         n.toRadioFromMac(0, MSG_TYPE_RADIO_IDLE, 1e-3);
       },
       "state != RADIO_STATE_TX"},
      {"carrier sensing while transmitting",
       [](TournamentNet& n) {
         n.toRadioFromMac(0, MSG_TYPE_CARRIER_START, 0);
         n.toRadioFromMac(0, MSG_TYPE_RCV_CARRIER, 1e-3);
       },
       "state != RADIO_STATE_TX"},
      {"carrier start during a data reception",
       [](TournamentNet& n) {
         n.toRadioFromMac(0, MSG_TYPE_RCV_DATA, 0);
         n.toRadioFromAir(0, MSG_TYPE_DATA_MSG, 1e-4);
         n.toRadioFromMac(0, MSG_TYPE_CARRIER_START, 1e-3);
       },
       "!(state == RADIO_STATE_RX && receiveMode == RCV_MODE_DATA)"},
      {"unknown command", [](TournamentNet& n) { n.toRadioFromMac(0, MSG_TYPE_SOT_TIMEOUT, 0); }, "false"},
      {"unknown kind from the medium while receiving",
       [](TournamentNet& n) { n.toRadioFromAir(0, MSG_TYPE_CARRIER_DETECTED, 0); }, "false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TournamentNet net(radioAlone());
    c.act(net);
    expectAssertion([&] { net.runUntil(0.01); }, c.text, "Radio");
  }
}

// In a non-receiving state nothing from the medium reaches the MAC, and
// unknown kinds are dropped without error.
TEST(RadioReception, NothingReachesTheMacWhileNotListening) {
  TournamentNet net(radioAlone());
  net.toRadioFromMac(0, MSG_TYPE_RADIO_IDLE, 0);
  net.toRadioFromAir(0, MSG_TYPE_CARRIER_ON, 1e-4);
  net.toRadioFromAir(0, MSG_TYPE_DATA_MSG, 2e-4);
  net.toRadioFromAir(0, MSG_TYPE_CARRIER_DETECTED, 3e-4);
  net.runUntil(1e-3);
  EXPECT_TRUE(net.fakeMac(0).seen.empty());
  EXPECT_EQ(net.radio(0).currentTransmitters().size(), 1u);  // the carrier is still noted
  // Sensing after the turnaround finds the noted carrier.
  net.toRadioFromMac(0, MSG_TYPE_RCV_CARRIER, 2e-3);
  net.runUntil(0.1);
  EXPECT_EQ(net.fakeMac(0).kinds(), std::vector<int>{MSG_TYPE_CARRIER_DETECTED});
  expectCleanTearDown(net);
}

}  // namespace
}  // namespace modeltest
