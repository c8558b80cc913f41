// Design values the configuration sets reach the modules that read them;
// the others keep what the build assigns.
#include <gtest/gtest.h>

#include "kit/Error.h"
#include "kit/Simulation.h"
#include "model/Stream.h"
#include "tests/network/TestNetwork_helper.h"

namespace {

using testnet::NetworkTest;

// Checks that design values set in the environment before the build reach the modules that read
// them, and that an out-of-range value stops the build. The tests set values, then build and
// initialize, then read parameters, gate sizes and stream state back, comparing the set entries
// with neighbours left at their defaults. streamOf finds stream j of node n under ZorvinNet and
// casts it to a Stream, so tests can ask for its timer and message priority.
model::Stream& streamOf(int node, int j) {
  kit::Module* m = kit::simulation.moduleByPath("ZorvinNet")->submodule("node", node)->submodule("stream", j);
  return *dynamic_cast<model::Stream*>(m);
}

TEST_F(NetworkTest, ConfiguredDesignValuesReachTheModulesAndTheRestStayFixed) {
  configure(3, 0, 0, 0, 300, 300);
  // Only node 1 gets 9 bits; node 0's MAC keeps the default 5, as checked below.
  env.setDesignValue("ZorvinNet.node[1].npriobits", 9);
  env.setDesignValue("ZorvinNet.node[2].numGen", 2);
  // numGen 2 gives node 2 a second stream, which this line then reaches.
  env.setDesignValue("ZorvinNet.node[2].stream[1].prio", 40);
  // Only stream[0] is set; stream[1] of the same node keeps the default 128.
  env.setDesignValue("ZorvinNet.node[2].stream[0].dataLen", 200);
  // A node without sources keeps its silent stream.
  env.setDesignValue("ZorvinNet.node[0].numGen", 0);
  env.setDesignValue("ZorvinNet.node[0].stream[0].prio", 7);
  env.setDesignValue("ZorvinNet.node[0].stream[0].t", 0.5);
  build();
  initialize();

  kit::Module* top = kit::simulation.moduleByPath("ZorvinNet");
  EXPECT_EQ(top->submodule("node", 0)->submodule("mac")->par("npriobits").longValue(), 5);
  EXPECT_EQ(top->submodule("node", 1)->submodule("mac")->par("npriobits").longValue(), 9);
  EXPECT_EQ(top->submodule("node", 2)->submodule("mac")->gateSize("from_dg"), 2);

  // With numGen 0, the prio 7 and t 0.5 entries for stream[0] are never applied: no timer,
  // priority 0.
  EXPECT_EQ(streamOf(0, 0).timer(), nullptr) << "the silent stream stays silent";
  EXPECT_EQ(streamOf(0, 0).par("prio").longValue(), 0);
  EXPECT_EQ(streamOf(0, 0).messagePriority(), 0);
  // Without an entry a message carries its node's index; with one, the
  // stream's own priority.
  EXPECT_EQ(streamOf(1, 0).messagePriority(), 1);
  // Node 2's stream[0] has no prio entry, so it carries index 2; stream[1] has one and carries 40.
  EXPECT_EQ(streamOf(2, 0).messagePriority(), 2);
  EXPECT_EQ(streamOf(2, 1).messagePriority(), 40);
  EXPECT_EQ(streamOf(2, 0).par("dataLen").longValue(), 200);
  EXPECT_EQ(streamOf(2, 1).par("dataLen").longValue(), 128);
}

TEST_F(NetworkTest, AConfiguredDesignValueOutsideItsRangeStopsTheBuild) {
  configure(2, 0, 0, 0, 300, 300);
  // 17 is one above the upper bound 16 named in the message.
  env.setDesignValue("ZorvinNet.node[1].npriobits", 17);
  try {
    build();
    // Reached only if build returns without throwing.
    FAIL() << "built";
  } catch (const kit::RuntimeError& e) {
    EXPECT_NE(std::string(e.what()).find(
                  "Configuration error: ZorvinNet.node[1].npriobits=17: priority bits are an integer from 1 to 16"),
              std::string::npos)
        << e.what();
  }
}

}  // namespace
