// Placement: the minimum-distance rule, its relaxation and its failure.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "kit/Error.h"
#include "kit/Simulation.h"
#include "model/Position.h"
#include "tests/network/TestNetwork.h"

namespace {

using testnet::NetworkTest;
using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST_F(NetworkTest, PlacementRelaxesTheMinimumDistanceAndKeepsItLowered) {
  std::vector<std::pair<int, int>> candidates(20, {30, 30});  // 42.4 from the unplaced nodes at the origin
  candidates.push_back({36, 27});                             // exactly 45 from the origin
  candidates.push_back({81, 27});                             // exactly 45 from node[0]
  candidates.push_back({500, 500});
  scriptPlacement(3, 0, candidates);
  build();
  ::testing::internal::CaptureStdout();
  initialize();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\n");

  auto* pos = dynamic_cast<model::Position*>(module("pos"));
  ASSERT_NE(pos, nullptr);
  EXPECT_EQ(pos->minimumDistance(), 45);
  const double expected[3][2] = {{36, 27}, {81, 27}, {500, 500}};
  for (int i = 0; i < 3; i++) {
    kit::Module* node = kit::simulation.systemModule()->submodule("node", i);
    EXPECT_EQ(node->par("px").type(), 'D');
    EXPECT_EQ(node->par("px").doubleValue(), expected[i][0]) << i;
    EXPECT_EQ(node->par("py").doubleValue(), expected[i][1]) << i;
  }
  EXPECT_EQ(module("node[0]")->displayString(), "p=36.000000,27.000000;i=misc/node_vs");
}

TEST_F(NetworkTest, PlacementFailsAfterOneHundredRejections) {
  configure(2, 0, 0, 0, 0, 0);
  build();
  try {
    initialize();
    FAIL() << "no error";
  } catch (const kit::RuntimeError& e) {
    EXPECT_THAT(e.text(), StartsWith("User error: ASSERT: condition FAIL_MIN_DIST < MINIMUM_DISTANCE false, "
                                     "Position line "));
    EXPECT_EQ(e.moduleFullPath(), "ZorvinNet.pos");
  }
  // 100 candidates of two draws each, and no node placed.
  EXPECT_EQ(rng().numDrawn(), 200u);
  EXPECT_EQ(module("node[0]")->par("px").type(), 'L');
}

TEST_F(NetworkTest, BoundsBeyond32BitsAreRefusedInsteadOfWrapped) {
  struct Case {
    const char* bound;
    long value;
  };
  const Case cases[] = {{"max_px", 4294967696L}, {"min_py", -2147483649L}, {"max_py", 2147483648L}};
  for (const Case& c : cases) {
    configure(2, 0, 0, 0, 400, 400);
    const std::string path = std::string("ZorvinNet.pos.") + c.bound;
    env.setLong(path, c.value);
    build();
    try {
      initialize();
      ADD_FAILURE() << c.bound << " accepted";
    } catch (const kit::RuntimeError& e) {
      EXPECT_EQ(e.text(), "Value " + std::to_string(c.value) + " of parameter `" + path +
                              "' cannot be read as an integer");
      EXPECT_EQ(e.moduleFullPath(), "ZorvinNet.pos");
    }
    EXPECT_EQ(rng().numDrawn(), 0u) << c.bound;
    kit::simulation.deleteNetwork();
  }
}

TEST_F(NetworkTest, AStopRequestEndsThePlacementBeforeTheNextCandidate) {
  configure(3, 0, 0, 0, 1000, 1000);
  build();
  auto* pos = dynamic_cast<model::Position*>(module("pos"));
  ASSERT_NE(pos, nullptr);
  kit::simulation.setContextModule(pos);
  kit::Simulation::stopRequested = 1;
  EXPECT_THROW(pos->initialize(), kit::StopRequest);
  kit::Simulation::stopRequested = 0;
  EXPECT_EQ(rng().numDrawn(), 0u);
  EXPECT_EQ(module("node[0]")->par("px").type(), 'L');
}

TEST_F(NetworkTest, SingleNodeTakesItsFirstCandidate) {
  configure(1, 0, 0, 0, 0, 0);
  build();
  initialize();
  EXPECT_EQ(module("node[0]")->par("px").doubleValue(), 0);
  EXPECT_EQ(dynamic_cast<model::Position*>(module("pos"))->minimumDistance(), 50);
}

}  // namespace
