// Placement: the minimum-distance rule, its relaxation and its failure.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "kit/Distributions.h"
#include "kit/Error.h"
#include "kit/Rng.h"
#include "kit/Simulation.h"
#include "model/Position.h"
#include "tests/error_text.h"
#include "tests/network/TestNetwork_helper.h"

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using testnet::NetworkTest;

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
  const kit::RuntimeError e = testsupport::errorRaisedBy([&] { initialize(); });
  EXPECT_THAT(e.text(), StartsWith("User error: ASSERT: condition FAIL_MIN_DIST < MINIMUM_DISTANCE false, "
                                   "Position line "));
  EXPECT_EQ(e.moduleFullPath(), "ZorvinNet.pos");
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
    const kit::RuntimeError e = testsupport::errorRaisedBy([&] { initialize(); });
    EXPECT_EQ(e.text(),
              "Value " + std::to_string(c.value) + " of parameter `" + path + "' cannot be read as an integer")
        << c.bound;
    EXPECT_EQ(e.moduleFullPath(), "ZorvinNet.pos") << c.bound;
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

// The placement rule written as plainly as it reads: every candidate is
// checked against every other node, the unplaced ones at the origin.
struct ReferencePlacement {
  std::vector<std::pair<double, double>> at;
  int minimumDistance = model::Position::START_MINIMUM_DISTANCE;
  uint64_t draws = 0;
  bool failed = false;
};

ReferencePlacement placeByScan(uint32_t seed, int n, int minX, int minY, int maxX, int maxY) {
  kit::MersenneTwister rng(seed);
  ReferencePlacement r;
  r.at.assign(n, {0.0, 0.0});
  for (int i = 0; i < n; i++) {
    int tries = 0;
    for (;;) {
      const double x = kit::uniform(rng, minX, maxX);
      const double y = kit::uniform(rng, minY, maxY);
      r.draws += 2;
      bool rejected = false;
      for (int k = 0; k < n && !rejected; k++) {
        const double dx = x - r.at[k].first, dy = y - r.at[k].second;
        rejected = k != i && std::sqrt(dx * dx + dy * dy) < r.minimumDistance;
      }
      if (!rejected) {
        r.at[i] = {x, y};
        break;
      }
      if (++tries == 20) {
        tries = 0;
        r.minimumDistance -= 5;
        if (r.minimumDistance <= 25) {
          r.failed = true;
          return r;
        }
      }
    }
  }
  return r;
}

// Without a scan of every node the placement must still take exactly the
// same decisions, so exactly the same draws: crowded rectangles that relax
// the minimum distance, candidates near the unplaced nodes at the origin,
// bounds given the wrong way round, a rectangle far from the origin, one
// far larger than the number of nodes, and one too small to hold them.
TEST_F(NetworkTest, PlacementDecidesAsACheckAgainstEveryNode) {
  enum Outcome { KEEPS, RELAXES, FAILS };  // what the minimum distance does
  struct Case {
    uint32_t seed;
    int n, minX, minY, maxX, maxY;
    Outcome outcome;
  };
  const Case cases[] = {
      {1, 300, 0, 0, 2000, 2000, KEEPS},    {2, 45, 0, 0, 400, 400, RELAXES},
      {3, 52, 0, 0, 400, 400, RELAXES},     {4, 40, -200, -200, 200, 200, RELAXES},
      {5, 60, 900, 400, 100, 0, RELAXES},   {6, 30, 100000, 100000, 100500, 100300, RELAXES},
      {7, 50, 0, 0, 2000000000, 30, KEEPS}, {8, 120, 0, 0, 300, 300, FAILS},
      {9, 400, 0, 0, 1000, 1000, RELAXES},  {10, 2, -45, -45, 45, 45, RELAXES},
      {11, 4, -60, -60, 60, 60, KEEPS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seed);
    const ReferencePlacement expected = placeByScan(c.seed, c.n, c.minX, c.minY, c.maxX, c.maxY);
    EXPECT_EQ(expected.failed, c.outcome == FAILS);
    EXPECT_EQ(expected.minimumDistance < model::Position::START_MINIMUM_DISTANCE, c.outcome != KEEPS);
    configure(c.n, 0, c.minX, c.minY, c.maxX, c.maxY);
    useSeed(c.seed);
    build();
    auto* pos = dynamic_cast<model::Position*>(module("pos"));
    ASSERT_NE(pos, nullptr);
    kit::simulation.setContextModule(pos);
    bool failed = false;
    ::testing::internal::CaptureStdout();
    try {
      pos->initialize();
    } catch (const kit::RuntimeError&) {
      failed = true;
    }
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(failed, expected.failed);
    EXPECT_EQ(rng().numDrawn(), expected.draws);
    if (!failed) {
      EXPECT_EQ(pos->minimumDistance(), expected.minimumDistance);
      for (int i = 0; i < c.n; i++) {
        kit::Module* node = kit::simulation.systemModule()->submodule("node", i);
        ASSERT_EQ(node->par("px").doubleValue(), expected.at[i].first) << i;
        ASSERT_EQ(node->par("py").doubleValue(), expected.at[i].second) << i;
      }
    }
    kit::simulation.deleteNetwork();
  }
}

// A real bound is placed on as the integer it truncates to, and the
// parameter then holds that integer, so that the run record shows the
// rectangle used and a study that asked for 400.5 is told it got 400.
TEST_F(NetworkTest, RealBoundsArePlacedOnTruncatedAndWrittenBack) {
  struct Bound {
    const char* name;
    double given;
    long used;
  };
  const Bound bounds[] = {{"min_px", -0.5, 0}, {"min_py", 10.9, 10}, {"max_px", 400.5, 400}, {"max_py", -300.7, -300}};
  configure(2, 0, 0, 0, 0, 0);
  for (const Bound& b : bounds) env.setDouble(std::string("ZorvinNet.pos.") + b.name, b.given);
  useSeed(3);
  build();
  initialize();
  for (const Bound& b : bounds) {
    kit::Param& p = module("pos")->par(b.name);
    EXPECT_EQ(p.type(), 'L') << b.name;
    EXPECT_EQ(p.longValue(), b.used) << b.name;
  }
  const ReferencePlacement expected = placeByScan(3, 2, 0, 10, 400, -300);
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(module(i == 0 ? "node[0]" : "node[1]")->par("px").doubleValue(), expected.at[i].first) << i;
    EXPECT_EQ(module(i == 0 ? "node[0]" : "node[1]")->par("py").doubleValue(), expected.at[i].second) << i;
  }
}

TEST_F(NetworkTest, SingleNodeTakesItsFirstCandidate) {
  configure(1, 0, 0, 0, 0, 0);
  build();
  initialize();
  EXPECT_EQ(module("node[0]")->par("px").doubleValue(), 0);
  EXPECT_EQ(dynamic_cast<model::Position*>(module("pos"))->minimumDistance(), 50);
}

}  // namespace
