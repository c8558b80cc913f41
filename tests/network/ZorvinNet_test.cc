// Whole runs of ZorvinNet: tournaments between nodes that all hear each
// other, with every part of the model in place.
#include <gtest/gtest.h>

#include <string>

#include "kit/Simulation.h"
#include "model/MAC.h"
#include "model/Observer.h"
#include "tests/network/TestNetwork_helper.h"

namespace {

using testnet::NetworkTest;

// Five nodes within 20 m of each other, no carrier errors: every tournament
// has one winner that all others hear, so nothing collides, no priority is
// violated, and every closed tournament records exactly one transmission.
// Thirty seconds cover several re-synchronisations (every 100 tournaments).
TEST_F(NetworkTest, FullyConnectedWithoutCarrierErrorsRunsCleanTournaments) {
  scriptPlacement(5, 0, {{100, 100}, {200, 100}, {150, 180}, {100, 200}, {200, 200}});
  build();
  initialize();
  runUntil(30.0);

  auto* observer = dynamic_cast<model::Observer*>(module("observer"));
  ASSERT_NE(observer, nullptr);
  EXPECT_GT(observer->tournaments(), 200);  // at least two re-synchronisations
  EXPECT_EQ(observer->collisions(), 0);
  EXPECT_EQ(observer->prioritizationErrors(), 0);
  EXPECT_EQ(observer->errorTournamentCount(), 0);

  int transmissionsVector = -1;
  for (const auto& v : results.vectors) {
    if (v.name == "Message transmissions") transmissionsVector = v.id;
  }
  ASSERT_GE(transmissionsVector, 0);
  int points = 0;
  for (const auto& r : results.records) {
    if (r.id != transmissionsVector) continue;
    points++;
    EXPECT_EQ(r.value, 1.0) << "tournament closed at " << r.time;
  }
  EXPECT_EQ(points, observer->tournaments());
  EXPECT_EQ(observer->transmissions(), observer->tournaments());

  // Every node took part in every tournament, as contender or listener.
  for (int i = 0; i < 5; i++) {
    auto* mac = dynamic_cast<model::MAC*>(module(("node[" + std::to_string(i) + "].mac").c_str()));
    ASSERT_NE(mac, nullptr);
    EXPECT_NEAR(mac->tournamentsEntered(), observer->tournaments(), 1) << i;
  }
}

}  // namespace
