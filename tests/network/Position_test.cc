// Placement: the minimum-distance rule, its relaxation and its failure.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

TEST_F(NetworkTest, SingleNodeTakesItsFirstCandidate) {
  configure(1, 0, 0, 0, 0, 0);
  build();
  initialize();
  EXPECT_EQ(module("node[0]")->par("px").doubleValue(), 0);
  EXPECT_EQ(dynamic_cast<model::Position*>(module("pos"))->minimumDistance(), 50);
}

}  // namespace
