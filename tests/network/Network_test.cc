// The module tree that ZorvinNet builds: names, order, parameter values,
// connections and the failures of the network build.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kit/Error.h"
#include "kit/Gate.h"
#include "kit/Simulation.h"
#include "tests/error_text.h"
#include "tests/network/TestNetwork_helper.h"

namespace {

using testnet::NetworkTest;

// Checks the module tree that ZorvinNet builds: module names, classes and creation order, display
// strings, the fixed parameter values and types, how copied values behave, the warning for
// probabilities outside 0 to 1, the wiring inside a node, random expressions, and zero or negative
// node counts. Each test configures, builds and, if needed, initializes, then inspects modules by
// path. childNames lists each submodule as "name:class" in submodule order, so a single
// ElementsAre checks both the order and the classes.
std::vector<std::string> childNames(kit::Module* m) {
  std::vector<std::string> names;
  for (kit::Module* sub : m->submodules()) names.push_back(sub->fullName() + ":" + sub->className());
  return names;
}

TEST_F(NetworkTest, BuildsTheTreeInCreationOrder) {
  configure(2, 0.25, 0, 0, 1000, 1000);
  build();

  kit::Module* top = kit::simulation.systemModule();
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->fullPath(), "ZorvinNet");
  EXPECT_EQ(top->className(), "Network");
  EXPECT_EQ(top->backgroundDisplayString(), "b=1078,826");
  EXPECT_THAT(childNames(top),
              ::testing::ElementsAre("pos:Position", "observer:Observer", "node[0]:Node", "node[1]:Node"));
  EXPECT_EQ(module("pos")->displayString(), "p=24,38;i=block/network2_vs");
  EXPECT_EQ(module("observer")->displayString(), "p=60,38;i=abstract/person_vs");

  for (int i = 0; i < 2; i++) {
    kit::Module* node = top->submodule("node", i);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->index(), i);
    // size() is the length of the node vector, 2 here, the same for every element.
    EXPECT_EQ(node->size(), 2);
    EXPECT_THAT(childNames(node), ::testing::ElementsAre("stream[0]:Stream", "mac:MAC", "radio:Radio", "air:Air"));
    EXPECT_EQ(node->displayString(), "p=50,100,ring,50,50;i=misc/node_vs");
    EXPECT_EQ(node->backgroundDisplayString(), "p=10,10;b=219,405");
    EXPECT_EQ(node->submodule("mac")->displayString(), "p=115,144;i=block/mac");
    EXPECT_EQ(node->submodule("air")->displayString(), "p=118,333;i=misc/cloud");
  }

  // Every node exists before the first node builds its inside.
  EXPECT_LT(module("node[1]")->id(), module("node[0].stream[0]")->id());
  // Ids grow with creation, so node[0]'s last inner module, air, comes before node[1]'s first:
  // insides are built node by node.
  EXPECT_LT(module("node[0].air")->id(), module("node[1].stream[0]")->id());
}

TEST_F(NetworkTest, AssignsTheFixedParameterValues) {
  configure(2, 0.25, 0, 0, 1000, 1000);
  // Keys for parameters that the build assigns are never consulted.
  env.setLong("ZorvinNet.node[0].npriobits", 9);
  // Whichever path the key takes, the checks below still show the built values 5 and 128.
  env.setLong("ZorvinNet.node[0].mac.npriobits", 9);
  env.setLong("ZorvinNet.node[0].stream[0].dataLen", 9);
  build();

  struct Expect {
    const char* path;
    // 'L' and 'D' hold fixed numbers; 'X' marks an expression, whose value changes from read to
    // read, so only its type is checked.
    char type;
    double value;  // ignored for expressions
  };
  const Expect expected[] = {
      {"ZorvinNet.numNodes", 'L', 2},
      {"ZorvinNet.pError", 'D', 0.25},
      {"ZorvinNet.pos.max_px", 'L', 1000},
      {"ZorvinNet.node[0].npriobits", 'L', 5},
      {"ZorvinNet.node[0].actTimeDG", 'L', 0},
      {"ZorvinNet.node[0].px", 'L', 0},
      {"ZorvinNet.node[0].py", 'L', 0},
      {"ZorvinNet.node[0].numGen", 'L', 1},
      {"ZorvinNet.node[0].pCarrierError", 'D', 0.25},
      {"ZorvinNet.node[0].stream[0].t", 'X', 0},
      {"ZorvinNet.node[0].stream[0].prio", 'L', 0},
      {"ZorvinNet.node[0].stream[0].dataLen", 'L', 128},
      {"ZorvinNet.node[0].stream[0].actTime", 'L', 0},
      {"ZorvinNet.node[0].mac.epsilon", 'X', 0},
      {"ZorvinNet.node[0].mac.npriobits", 'L', 5},
      {"ZorvinNet.node[1].air.alfa", 'X', 0},
      {"ZorvinNet.node[1].air.pError", 'D', 0.25},
  };
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.path);
    std::string path = e.path;
    size_t dot = path.rfind('.');
    kit::Module* m = module(path.substr(0, dot).c_str());
    ASSERT_NE(m, nullptr);
    kit::Param& p = m->par(path.substr(dot + 1).c_str());
    EXPECT_EQ(p.type(), e.type);
    EXPECT_FALSE(p.isInput());
    if (e.type != 'X') {
      // Integer values are compared through doubleValue, for example 5 against 5.0.
      EXPECT_EQ(p.doubleValue(), e.value);
    }
  }

  // Copies do not follow their source.
  module("ZorvinNet")->par("pError") = 0.5;
  module("node[0]")->par("npriobits") = 7;
  // Values are copied once at build time: the network's pError becomes 0.5 and node[0]'s npriobits
  // becomes 7, yet the copies still read 0.25, 0.25 and 5.
  EXPECT_EQ(module("node[0]")->par("pCarrierError").doubleValue(), 0.25);
  EXPECT_EQ(module("node[0].air")->par("pError").doubleValue(), 0.25);
  EXPECT_EQ(module("node[0].mac")->par("npriobits").longValue(), 5);
}

// A constant probability outside 0 to 1 still builds the same network (it
// acts as the nearer bound), but is named once on standard error with what
// the model reads; one inside, its bounds included, is not.
TEST_F(NetworkTest, AProbabilityOutsideZeroToOneIsNamedAndLeftAsGiven) {
  struct Case {
    double pError;
    const char* warning;  // "" for none
  };
  // 1.0000001 lies just above 1 and is still named; 0 and 1 are bounds, so they are accepted
  // without a warning.
  const Case cases[] = {
      {1.5, "zorvinsim: warning: ZorvinNet.pError=1.5: a probability is from 0 to 1; the model reads it as 1\n"},
      {-0.25, "zorvinsim: warning: ZorvinNet.pError=-0.25: a probability is from 0 to 1; the model reads it as 0\n"},
      {1.0000001,
       "zorvinsim: warning: ZorvinNet.pError=1.0000001: a probability is from 0 to 1; the model reads it as 1\n"},
      {0, ""},
      {0.5, ""},
      {1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pError);
    configure(3, c.pError, 0, 0, 1000, 1000);
    ::testing::internal::CaptureStderr();
    build();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.warning);
    // The given value is stored unchanged, for example 1.5, both on the network and in
    // node[2].air's copy.
    EXPECT_EQ(module("ZorvinNet")->par("pError").doubleValue(), c.pError);
    EXPECT_EQ(module("node[2].air")->par("pError").doubleValue(), c.pError);
    // Each case builds a fresh network.
    kit::simulation.deleteNetwork();
  }
}

TEST_F(NetworkTest, WiresEachNodeWithoutConnectingNodes) {
  configure(2, 0, 0, 0, 1000, 1000);
  build();
  for (const char* node : {"node[0]", "node[1]"}) {
    SCOPED_TRACE(node);
    kit::Module* n = module(node);
    kit::Module* stream = n->submodule("stream", 0);
    kit::Module* mac = n->submodule("mac");
    kit::Module* radio = n->submodule("radio");
    kit::Module* air = n->submodule("air");
    EXPECT_EQ(mac->gateSize("from_dg"), 1);
    EXPECT_EQ(stream->gate("out")->toGate(), mac->gate("from_dg", 0));
    EXPECT_EQ(mac->gate("to_radio")->toGate(), radio->gate("from_mac"));
    EXPECT_EQ(radio->gate("to_mac")->toGate(), mac->gate("from_radio"));
    EXPECT_EQ(air->gate("to_radio")->toGate(), radio->gate("from_air"));
    EXPECT_EQ(radio->gate("to_air")->toGate(), air->gate("from_radio"));
    EXPECT_EQ(n->gate("in")->toGate(), air->gate("in"));
    EXPECT_EQ(air->gate("out")->toGate(), n->gate("out"));
    // Nothing feeds a node's outer in gate, and its outer out gate leads nowhere.
    EXPECT_EQ(n->gate("in")->fromGate(), nullptr);
    EXPECT_EQ(n->gate("out")->toGate(), nullptr);
  }
}

TEST_F(NetworkTest, ExpressionsDrawAfreshAtEveryRead) {
  configure(1, 0, 0, 0, 1000, 1000);
  build();
  kit::Param& t = module("node[0].stream[0]")->par("t");

  // exponential(uniform(0.01, 1.0)): the mean is drawn first.
  kit::MersenneTwister reference(42);
  useSeed(42);
  for (int i = 0; i < 3; i++) {
    double mean = 0.01 + (1.0 - 0.01) * reference.doubleRand();
    double expected = -mean * std::log(reference.doubleRand());
    EXPECT_EQ(t.doubleValue(), expected);
  }

  kit::Param& epsilon = module("node[0].mac")->par("epsilon");
  kit::Param& alfa = module("node[0].air")->par("alfa");
  double previous = epsilon.doubleValue();
  bool changed = false;
  // Over 1000 reads epsilon stays within [-0.00001, 0.00001) and changes at least once; alfa is
  // never negative.
  for (int i = 0; i < 1000; i++) {
    double e = epsilon.doubleValue();
    EXPECT_GE(e, -0.00001);
    EXPECT_LT(e, 0.00001);
    changed = changed || e != previous;
    EXPECT_GE(alfa.doubleValue(), 0.0);
  }
  EXPECT_TRUE(changed);
}

TEST_F(NetworkTest, NoNodesBuildsPlacementAndObserverOnly) {
  configure(0, 0, 0, 0, 0, 0);
  build();
  EXPECT_THAT(childNames(kit::simulation.systemModule()), ::testing::ElementsAre("pos:Position", "observer:Observer"));
  // Initialization also has to succeed when there are no nodes.
  initialize();
}

TEST_F(NetworkTest, NegativeNodeCountFails) {
  configure(-1, 0, 0, 0, 0, 0);
  const kit::RuntimeError e = testsupport::errorRaisedBy([&] { build(); });
  // The error names the vector with its negative size and is raised on the network module itself.
  EXPECT_EQ(e.text(), "Negative module vector size node[-1]");
  EXPECT_EQ(e.moduleFullPath(), "ZorvinNet");
}

}  // namespace
