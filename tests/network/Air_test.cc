// The medium: who hears whom, the neighbourhood reports, delivery of copies,
// carrier errors and the priority verification.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "kit/Gate.h"
#include "kit/Message.h"
#include "kit/Simulation.h"
#include "model/Air.h"
#include "model/Constants.h"
#include "model/MAC.h"
#include "model/Observer.h"
#include "tests/network/TestNetwork_helper.h"

namespace {

using testnet::NetworkTest;

model::Air* airOf(kit::Module* node) { return dynamic_cast<model::Air*>(node->submodule("air")); }

std::vector<int> nodeIndices(const std::vector<int>& moduleIds) {
  std::vector<int> indices;
  for (const int id : moduleIds) indices.push_back(kit::simulation.module(id)->index());
  return indices;
}

std::vector<int> nodeIndices(const std::vector<model::Air::Neighbour>& list) {
  std::vector<int> ids;
  for (const auto& n : list) ids.push_back(n.id);
  return nodeIndices(ids);
}

TEST_F(NetworkTest, HearingRangeIsTwentyMetres) { EXPECT_EQ(model::Air::hearingRange(), 20); }

// Seven nodes in units of 0.1 m.  node[0]-node[2] are exactly 200 apart (not
// neighbours), node[2]-node[5] 199 (neighbours); node[6] is reached from
// node[1] through node[3] (15 + 14) and again through node[4].
const std::vector<std::pair<int, int>> kLayout = {{100, 100}, {250, 100}, {100, 300}, {400, 100},
                                                  {325, 200}, {100, 499}, {400, 240}};

TEST_F(NetworkTest, NeighbourhoodReportsForAFixedPlacement) {
  scriptPlacement(7, 0.125, kLayout);
  build();
  initialize();

  const char* expected =
      "pError=0.125\nneighbours(0) => {\n\t\t1\t(d=15)\n} 0 :: *NOT* CONECTED WITH ALL OTHER NODES;\n"
      "pError=0.125\nneighbours(1) => {\n\t\t0\t(d=15)\n\t\t3\t(d=15)\n\t\t4\t(d=12.5)\n"
      "} 1 :: *NOT* CONECTED WITH ALL OTHER NODES;\n"
      "pError=0.125\nneighbours(2) => {\n\t\t5\t(d=19.9)\n} 2 :: *NOT* CONECTED WITH ALL OTHER NODES;\n"
      "pError=0.125\nneighbours(3) => {\n\t\t1\t(d=15)\n\t\t4\t(d=12.5)\n\t\t6\t(d=14)\n"
      "} 3 :: *NOT* CONECTED WITH ALL OTHER NODES;\n"
      "pError=0.125\nneighbours(4) => {\n\t\t1\t(d=12.5)\n\t\t3\t(d=12.5)\n\t\t6\t(d=8.5)\n"
      "} 4 :: *NOT* CONECTED WITH ALL OTHER NODES;\n"
      "pError=0.125\nneighbours(5) => {\n\t\t2\t(d=19.9)\n} 5 :: *NOT* CONECTED WITH ALL OTHER NODES;\n"
      "pError=0.125\nneighbours(6) => {\n\t\t3\t(d=14)\n\t\t4\t(d=8.5)\n"
      "} 6 :: *NOT* CONECTED WITH ALL OTHER NODES;\n"
      "\nTwo hop neighbours(0) => {\n\t\t3\t(d=30)\n\t\t4\t(d=27.5)\n} \n"
      "\nTwo hop neighbours(1) => {\n\t\t6\t(d=29)\n} \n"
      "\nTwo hop neighbours(2) => {\n} \n"
      "\nTwo hop neighbours(3) => {\n\t\t0\t(d=30)\n} \n"
      "\nTwo hop neighbours(4) => {\n\t\t0\t(d=27.5)\n} \n"
      "\nTwo hop neighbours(5) => {\n} \n"
      "\nTwo hop neighbours(6) => {\n\t\t1\t(d=29)\n} \n";
  EXPECT_EQ(mout.text, expected);

  kit::Module* top = kit::simulation.systemModule();
  model::Air* air0 = airOf(top->submodule("node", 0));
  EXPECT_THAT(nodeIndices(air0->oneHopList()), ::testing::ElementsAre(1));
  // Latest found first.
  EXPECT_THAT(nodeIndices(air0->twoHopList()), ::testing::ElementsAre(4, 3));
  EXPECT_EQ(air0->oneHopList()[0].id, top->submodule("node", 1)->id());
  EXPECT_EQ(air0->oneHopList()[0].dist, 15);
  EXPECT_TRUE(airOf(top->submodule("node", 2))->twoHopList().empty());
}

// The report's neighbour lines are written in one piece per line, but must
// read exactly as the stream would format them, also when someone changed
// the stream's precision or its format.
TEST_F(NetworkTest, NeighbourLinesFollowTheStreamsFormat) {
  struct Case {
    const char* what;
    std::ios_base::fmtflags flags;
    std::streamsize precision;
  };
  const Case cases[] = {{"precision 3", std::ios_base::dec, 3}, {"fixed", std::ios_base::fixed, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kit::simulation.deleteNetwork();
    mout.text.clear();
    // A line 0 - 1 - 2 with distances that are not whole numbers.
    scriptPlacement(3, 0, {{100, 100}, {233, 177}, {366, 254}});
    build();
    const std::ios_base::fmtflags savedFlags = kit::mout.flags();
    const std::streamsize savedPrecision = kit::mout.precision();
    kit::mout.flags(c.flags);
    kit::mout.precision(c.precision);
    initialize();
    kit::mout.flags(savedFlags);
    kit::mout.precision(savedPrecision);

    std::ostringstream expected;
    expected.flags(c.flags);
    expected.precision(c.precision);
    const double d = std::sqrt(133.0 * 133 + 77.0 * 77) / 10;  // positions in tenths of a metre
    expected << "\nneighbours(0) => {\n\t\t1\t(d=" << d << ")\n";
    expected << "\nTwo hop neighbours(0) => {\n\t\t2\t(d=" << d + d << ")\n";
    const std::string text = mout.text;
    const std::string want = expected.str();
    const size_t split = want.find("\nTwo hop");
    EXPECT_NE(text.find(want.substr(0, split)), std::string::npos) << text;
    EXPECT_NE(text.find(want.substr(split)), std::string::npos) << text;
  }
}

TEST_F(NetworkTest, ConnectivityLine) {
  struct Case {
    std::vector<std::pair<int, int>> layout;
    const char* line;
  };
  const Case cases[] = {
      {{{100, 100}}, "} 0 :: CONECTED WITH ALL OTHER NODES;\n"},
      {{{100, 100}, {299, 100}}, "} 0 :: CONECTED WITH ALL OTHER NODES;\n"},
      {{{100, 100}, {300, 100}}, "} 0 :: *NOT* CONECTED WITH ALL OTHER NODES;\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    kit::simulation.deleteNetwork();
    mout.text.clear();
    scriptPlacement(static_cast<int>(c.layout.size()), 0, c.layout);
    build();
    initialize();
    EXPECT_NE(mout.text.find(c.line), std::string::npos) << mout.text;
  }
}

// Every pair of nodes compared, as the rule reads: each other node closer
// than the range, in creation order, with the distance computed from the
// coordinates by the same formula.  Dense and sparse networks, so that
// neighbours fall in every relative position of the cells of the search.
TEST_F(NetworkTest, OneHopListsHoldEveryNodeInRangeInCreationOrder) {
  struct Case {
    uint32_t seed;
    int n;
    int side;
  };
  const Case cases[] = {{1, 150, 1200}, {2, 300, 2500}, {3, 40, 400}, {4, 200, 6000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed);
    configure(c.n, 0, 0, 0, c.side, c.side);
    useSeed(c.seed);
    build();
    initialize();
    kit::Module* top = kit::simulation.systemModule();
    const int range = model::Air::hearingRange();
    long pairs = 0;
    for (int a = 0; a < c.n; a++) {
      kit::Module* na = top->submodule("node", a);
      std::vector<model::Air::Neighbour> expected;
      for (int b = 0; b < c.n; b++) {
        kit::Module* nb = top->submodule("node", b);
        if (b == a) continue;
        const double dx = na->par("px").doubleValue() - nb->par("px").doubleValue();
        const double dy = na->par("py").doubleValue() - nb->par("py").doubleValue();
        const double d = std::sqrt(dx * dx + dy * dy) / 10;  // tenths of a metre to metres
        if (range > d) expected.push_back({nb->id(), d});
      }
      const std::vector<model::Air::Neighbour>& found = airOf(na)->oneHopList();
      ASSERT_EQ(found.size(), expected.size()) << a;
      for (size_t k = 0; k < found.size(); k++) {
        EXPECT_EQ(found[k].id, expected[k].id) << a;
        EXPECT_EQ(found[k].dist, expected[k].dist) << a;
      }
      pairs += static_cast<long>(found.size());
    }
    EXPECT_GT(pairs, 0);
    kit::simulation.deleteNetwork();
    mout.text.clear();
  }
}

// Every event that reaches an Air or a Radio, as (time, module path, gate,
// kind).
struct Delivery {
  kit::SimTime time;
  std::string module;
  std::string gate;
  int kind;
};

class MediumTest : public NetworkTest {
 protected:
  // Three nodes that all hear each other.
  void runThreeNodes(double pError, kit::SimTime until) {
    scriptPlacement(3, pError, {{100, 100}, {200, 100}, {150, 180}});
    build();
    initialize();
    runUntil(until, [this](const kit::Message* msg) {
      kit::Gate* g = msg->arrivalGate();
      if (g == nullptr) return;
      const std::string& cls = msg->arrivalModule()->className();
      if (cls == "Air" || cls == "Radio") {
        deliveries.push_back({msg->arrivalTime(), msg->arrivalModule()->fullPath(), g->name(), msg->kind()});
      }
    });
  }
  int count(const std::string& gate, int kind) const {
    int n = 0;
    for (const Delivery& d : deliveries) n += d.gate == gate && d.kind == kind;
    return n;
  }
  model::Observer* observer() { return dynamic_cast<model::Observer*>(module("observer")); }

  std::vector<Delivery> deliveries;
};

TEST_F(MediumTest, WithoutCarrierErrorsEveryCopyArrives) {
  runThreeNodes(0, 1.0);

  const int carriersSent = count("from_radio", model::MSG_TYPE_CARRIER_ON);
  ASSERT_GT(carriersSent, 0);
  EXPECT_EQ(count("in", model::MSG_TYPE_CARRIER_ON), 2 * carriersSent);
  for (int kind : {model::MSG_TYPE_CARRIER_OFF, model::MSG_TYPE_DATA_MSG, model::MSG_TYPE_TX_END}) {
    EXPECT_EQ(count("in", kind), 2 * count("from_radio", kind)) << kind;
  }
  for (int i = 0; i < 3; i++) {
    model::Air* air = airOf(kit::simulation.systemModule()->submodule("node", i));
    EXPECT_EQ(air->carrierCount(), 0);
    EXPECT_EQ(air->carrierErrorCount(), 0);
  }

  // Each copy leaves after its own delay; a copy is passed to the radio at
  // its arrival time.
  std::map<kit::SimTime, int> arrivalsAtTime;
  for (size_t i = 0; i < deliveries.size(); i++) {
    const Delivery& d = deliveries[i];
    if (d.gate != "in") continue;
    arrivalsAtTime[d.time]++;
    ASSERT_LT(i + 1, deliveries.size());
    const Delivery& next = deliveries[i + 1];
    EXPECT_EQ(next.gate, "from_air");
    EXPECT_EQ(next.time, d.time);
    EXPECT_EQ(next.kind, d.kind);
    EXPECT_EQ(next.module.substr(0, next.module.rfind('.')), d.module.substr(0, d.module.rfind('.')));
  }
  for (const auto& [time, n] : arrivalsAtTime) EXPECT_EQ(n, 1) << time;

  // Everyone hears everyone: the protocol orders them without violation.
  EXPECT_GT(observer()->transmissions(), 0);
  EXPECT_EQ(observer()->prioritizationErrors(), 0);
  EXPECT_EQ(observer()->collisions(), 0);
}

TEST_F(MediumTest, CarrierErrorsWithholdEveryCarrierOnAndReportViolations) {
  ::testing::internal::CaptureStdout();
  runThreeNodes(1, 1.0);
  std::string out = ::testing::internal::GetCapturedStdout();

  const int carriersSent = count("from_radio", model::MSG_TYPE_CARRIER_ON);
  ASSERT_GT(carriersSent, 0);
  EXPECT_EQ(count("in", model::MSG_TYPE_CARRIER_ON), 0);
  EXPECT_EQ(count("in", model::MSG_TYPE_CARRIER_OFF), 2 * count("from_radio", model::MSG_TYPE_CARRIER_OFF));
  EXPECT_EQ(count("in", model::MSG_TYPE_DATA_MSG), 2 * count("from_radio", model::MSG_TYPE_DATA_MSG));
  long withheld = 0;
  for (int i = 0; i < 3; i++) {
    model::Air* air = airOf(kit::simulation.systemModule()->submodule("node", i));
    EXPECT_EQ(air->carrierCount(), air->carrierErrorCount());
    withheld += air->carrierErrorCount();
  }
  EXPECT_EQ(withheld, 2 * carriersSent);

  // Nobody hears anybody's bits, so lower priorities transmit while a node
  // with a higher one contends: one failure line and one report per such
  // message, naming a neighbour whose priority (its node index) is higher.
  std::regex line("\n(\\d+): Prio verification failed for neighbour (\\d+) \\(Prio=(\\d+) < (\\d+)\\)\n");
  int lines = 0;
  for (auto it = std::sregex_iterator(out.begin(), out.end(), line); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    lines++;
    EXPECT_EQ(m[3], m[2]);
    EXPECT_EQ(m[4], m[1]);
    EXPECT_LT(std::stoi(m[2]), std::stoi(m[1]));
  }
  EXPECT_GT(lines, 0);
  EXPECT_EQ(lines, observer()->prioritizationErrors());
  EXPECT_NE(out.find("\n2: Prio verification failed for neighbour 0 (Prio=0 < 2)\n"), std::string::npos);
}

// A line 0 - 1 - 2 where nobody hears a carrier: node 2's data message
// outranks neither neighbour, but node 1 is excused while node 0 (its other
// neighbour) contends with a still higher priority; node 0, two hops away,
// is never excused.
TEST_F(MediumTest, ANeighbourIsExcusedByAHigherContenderItHears) {
  scriptPlacement(3, 1, {{100, 100}, {250, 100}, {400, 100}});
  build();
  initialize();
  auto prio = [this](int i) {
    return dynamic_cast<model::MAC*>(module(("node[" + std::to_string(i) + "].mac").c_str()))->getPrio();
  };
  int excused = 0, unexcused = 0, twoHop = 0;
  ::testing::internal::CaptureStdout();
  runUntil(2.0, [&](const kit::Message* msg) {
    if (msg->kind() != model::MSG_TYPE_DATA_MSG || msg->arrivalGate() == nullptr ||
        msg->arrivalGate()->fullPath() != "ZorvinNet.node[2].air.from_radio") {
      return;
    }
    if (prio(1) == 1) (prio(0) == 0 ? excused : unexcused)++;
    if (prio(0) == 0) twoHop++;
  });
  std::string out = ::testing::internal::GetCapturedStdout();
  auto lines = [&out](const std::string& text) {
    int n = 0;
    for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) n++;
    return n;
  };
  EXPECT_GT(excused, 0);
  EXPECT_EQ(lines("\n2: Prio verification failed for neighbour 1 (Prio=1 < 2)\n"), unexcused);
  EXPECT_EQ(lines("\n2: Prio verification failed for neighbour 0 (Prio=0 < 2)\n"), twoHop);
  EXPECT_EQ(lines("Prio verification failed"), observer()->prioritizationErrors());
}

}  // namespace
