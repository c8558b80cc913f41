// Tournaments between real MACs and Radios over the test medium, with fixed
// links: who wins, who repeats, who transmits, and what the modules report
// of it as it happens.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "kit/EventRecorder.h"
#include "kit/Simulation.h"
#include "model/Constants.h"
#include "model/MAC.h"
#include "tests/model/TournamentNet_helper.h"

namespace modeltest {
namespace {

using namespace model;

constexpr double T = CLOCK_TICK;

// Every node synchronises from time 0 and is ready at 1320 ticks; data
// queued at 1330 ticks makes every contender start its carrier when its
// idle timer fires, so all of them start the same tournament.
struct Contender {
  int node;
  int priority;
};

void runOneTournament(TournamentNet& net, const std::vector<Contender>& contenders) {
  for (const Contender& c : contenders) net.queueData(c.node, c.priority, 1330 * T);
  ASSERT_TRUE(net.runUntil([&] { return net.observer().tournaments() == 1; }, 1.0));
}

std::vector<int> transmitted(TournamentNet& net, int n) {
  std::vector<int> prios;
  for (int i = 0; i < n; i++) {
    for (const Seen& s : net.air(i).sent) {
      if (s.kind == MSG_TYPE_DATA_MSG) prios.push_back(s.priority);
    }
  }
  return prios;
}

TEST(Tournament, LowerPriorityValueWins) {
  NetOptions o;
  o.numNodes = 2;
  TournamentNet net(o);
  runOneTournament(net, {{0, 2}, {1, 5}});
  EXPECT_TRUE(net.mac(0).isWinner());
  EXPECT_FALSE(net.mac(1).isWinner());
  EXPECT_EQ(transmitted(net, 2), std::vector<int>{2});
  EXPECT_EQ(net.observer().transmissions(), 1);
  EXPECT_EQ(net.observer().collisions(), 0);
  // Both keep the priority they contended with; the loser keeps its message.
  EXPECT_EQ(net.mac(0).getPrio(), 2);
  EXPECT_EQ(net.mac(1).getPrio(), 5);
  EXPECT_EQ(net.mac(1).queue().length(), 1);

  // The loser's message is taken up again in the next tournament.
  ASSERT_TRUE(net.runUntil([&] { return net.observer().tournaments() == 2; }, 1.0));
  EXPECT_EQ(transmitted(net, 2), (std::vector<int>{2, 5}));
  EXPECT_TRUE(net.mac(1).queue().empty());
  expectCleanTearDown(net);
}

// Priorities 3 (00011) and 35 (100011) agree in their five low bits: both
// win and both transmit.
TEST(Tournament, EqualLowBitsBothTransmit) {
  NetOptions o;
  o.numNodes = 2;
  TournamentNet net(o);
  runOneTournament(net, {{0, 3}, {1, 35}});
  EXPECT_TRUE(net.mac(0).isWinner());
  EXPECT_TRUE(net.mac(1).isWinner());
  EXPECT_EQ(transmitted(net, 2), (std::vector<int>{3, 35}));
  EXPECT_EQ(net.observer().transmissions(), 2);
  expectCleanTearDown(net);
}

// A line 0 - 1 - 2: node 1 has nothing to send and joins as a listener; it
// repeats every dominant bit it hears, so node 2 (priority 5, 00101) loses
// at bit 2 to node 0 (priority 2, 00010) two hops away, while node 0, whose
// bit is dominant, keeps winning although it hears the repetition.
TEST(Tournament, ListenerRepeatsDominantBitsToTheSecondHop) {
  NetOptions o;
  o.numNodes = 3;
  o.links = {{0, 1}, {1, 2}};
  TournamentNet net(o);
  runOneTournament(net, {{0, 2}, {2, 5}});

  EXPECT_TRUE(net.mac(0).isWinner());
  EXPECT_FALSE(net.mac(2).isWinner());
  EXPECT_FALSE(net.mac(2).isListener());
  EXPECT_TRUE(net.mac(1).isListener());
  EXPECT_EQ(net.mac(1).getPrio(), 0xFFFF);
  EXPECT_EQ(net.mac(1).tournamentsEntered(), 1);
  EXPECT_EQ(transmitted(net, 3), std::vector<int>{2});
  EXPECT_EQ(net.mac(2).queue().length(), 1);

  // The listener's carriers: its own start of tournament, then one repeat
  // per bit in which a neighbour sent a dominant bit: node 0 in bits 0, 1,
  // 2 and 4, node 2 in bits 0 and 1 (it lost before its dominant bit 3).
  EXPECT_EQ(net.air(1).count(MSG_TYPE_CARRIER_ON), 1 + 4);
  EXPECT_EQ(net.observer().collisions(), 0);
  expectCleanTearDown(net);
}

// Notes the facts each module reports, as "<record> <fields>", by module
// path; everything else a recorder hears is left out.
class FactNotes : public kit::EventRecorder {
 public:
  void moduleCreated(const kit::Module&) override {}
  void displayStringSet(const kit::Module&, const std::string&) override {}
  void bubble(const kit::Module&, const char*) override {}
  void eventBegins(long, kit::SimTime, const kit::Module&, const kit::Message&) override {}
  void messageSent(const kit::Message&, kit::SimTime) override {}
  void runEnded(long, kit::SimTime) override {}
  void fact(kit::SimTime, const kit::Module& m, const char* record, std::span<const kit::FactField> fields) override {
    std::string text = record;
    for (const kit::FactField& f : fields) {
      if (f.type() == kit::FactField::Type::WORD) text += std::string(" ") + f.word();
      if (f.type() == kit::FactField::Type::INTEGER) text += " " + std::to_string(f.integer());
      if (f.type() == kit::FactField::Type::TIME) text += " @";
    }
    of[m.fullPath()].push_back(text);
  }
  std::map<std::string, std::vector<std::string>> of;
};

// The line of the test above, reported by the MACs bit by bit: the
// contender of priority 2 (00010) sends its dominant bits and hears them
// repeated; the listener in the middle hears and repeats them; the
// contender of priority 5 (00101), two hops from the first, loses at bit 2
// where it hears the repeat only.  The Observer reports its tournament
// with its counts.
TEST(Tournament, TheModulesReportWhatHappenedBitByBit) {
  NetOptions o;
  o.numNodes = 3;
  o.links = {{0, 1}, {1, 2}};
  FactNotes notes;
  TournamentNet net(o, false);
  kit::simulation.setRecorder(&notes);
  net.initialize();
  runOneTournament(net, {{0, 2}, {2, 5}});
  kit::simulation.setRecorder(nullptr);

  const std::string mac0 = net.mac(0).fullPath(), mac1 = net.mac(1).fullPath(), mac2 = net.mac(2).fullPath();
  EXPECT_EQ(notes.of[mac0], (std::vector<std::string>{"queue 1 arrived", "queue 0 taken", "tournament 1 @ 5 2",
                                                      "bit 0 dominant heard winning", "bit 1 dominant heard winning",
                                                      "bit 2 dominant heard winning", "bit 3 quiet quiet winning",
                                                      "bit 4 dominant heard winning", "win 1"}));
  EXPECT_EQ(notes.of[mac1],
            (std::vector<std::string>{"tournament 1 @ 5 listen", "bit 0 heard repeat out", "bit 1 heard repeat out",
                                      "bit 2 heard repeat out", "bit 3 quiet quiet out", "bit 4 heard repeat out"}));
  EXPECT_EQ(notes.of[mac2], (std::vector<std::string>{"queue 1 arrived", "queue 0 taken", "tournament 1 @ 5 5",
                                                      "bit 0 dominant heard winning", "bit 1 dominant heard winning",
                                                      "bit 2 quiet heard lost", "bit 3 quiet quiet out",
                                                      "bit 4 quiet heard out", "queue 1 returned"}));
  EXPECT_EQ(notes.of[net.observer().fullPath()], (std::vector<std::string>{"open", "close 1 1 0 0"}));
  expectCleanTearDown(net);
}

// One tournament per row, worked out by hand from the low `bits` bits of
// each node's best queued priority (the queue orders by the whole value;
// the tournament compares only the low bits, most significant first, and a
// 1 loses to a 0 heard in the same bit).  Every data message goes on the
// medium 69 ticks after the last bit, so a tournament of n bits hands it
// over 208 ticks per bit later than one of a single bit.
TEST(Tournament, FollowsThePriorityBitsAndTheBestQueuedSource) {
  struct Row {
    int bits;
    std::vector<std::vector<int>> queued;  // per node, one message per source
    std::vector<int> sent;                 // by node index
  };
  const Row rows[] = {
      {1, {{2}, {5}}, {2}},               // 0 beats 1
      {1, {{2}, {4}}, {2, 4}},            // both end in 0: alike
      {1, {{3}, {6}, {5}}, {6}},          // the only 0 wins
      {1, {{5, 2}, {3}}, {2}},            // node 0's best source, 2, ends in 0
      {5, {{2}, {5}}, {2}},               // 00010 beats 00101 at bit 2
      {5, {{3}, {35}}, {3, 35}},          // 35 = 100011: its sixth bit is not compared
      {5, {{9, 4}, {6}}, {4}},            // 00100 beats 00110 at bit 3
      {5, {{9, 36}, {6}}, {6}},           // 9 (01001) heads the queue and loses to 00110;
                                          // 36 (00100) would have won
      {8, {{3}, {35}}, {3}},              // 00000011 beats 00100011
      {8, {{1}, {257}}, {1, 257}},        // 257 = 1 0000 0001 aliases 1 in eight bits
      {8, {{200, 7}, {130}}, {7}},        // 00000111 beats 10000010 at bit 0
      {16, {{1}, {257}}, {1}},            // sixteen bits tell them apart
      {16, {{65534}, {65533}}, {65533}},  // 0xFFFD beats 0xFFFE at bit 14
      {16, {{0x8001}, {0x0001}, {0x4001}}, {0x0001}},
  };
  double oneBitHandOver = -1;
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.bits << " bits, row of " << row.queued.size() << " nodes sending "
                                      << ::testing::PrintToString(row.sent));
    NetOptions o;
    o.numNodes = static_cast<int>(row.queued.size());
    o.npriobits = row.bits;
    TournamentNet net(o);
    size_t queued = 0;
    for (size_t i = 0; i < row.queued.size(); i++) {
      for (int prio : row.queued[i]) net.queueData(static_cast<int>(i), prio, 1330 * T);
      queued += row.queued[i].size();
    }
    ASSERT_TRUE(net.runUntil([&] { return net.observer().tournaments() == 1; }, 1.0));

    EXPECT_EQ(transmitted(net, o.numNodes), row.sent);
    EXPECT_EQ(net.observer().transmissions(), static_cast<int>(row.sent.size()));
    size_t waiting = 0;
    for (int i = 0; i < o.numNodes; i++) waiting += static_cast<size_t>(net.mac(i).queue().length());
    EXPECT_EQ(waiting, queued - row.sent.size()) << "every message not sent waits in its queue";

    for (int i = 0; i < o.numNodes; i++) {
      for (const Seen& s : net.air(i).sent) {
        if (s.kind != MSG_TYPE_DATA_MSG) continue;
        if (oneBitHandOver < 0) oneBitHandOver = s.time;  // the first row has one bit
        EXPECT_NEAR(s.time - oneBitHandOver, 208 * (row.bits - 1) * T, 1e-9);
      }
    }
    expectCleanTearDown(net);
  }
}

}  // namespace
}  // namespace modeltest
