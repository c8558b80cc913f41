// The table of send times against a plain map: messages sent, sent again
// and delivered in a scrambled order while the table grows, so that the
// removal's backward shift keeps every entry reachable.
#include "run/results/SendTimes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>

namespace {

TEST(SendTimes, AgreesWithAMapThroughGrowthResendsAndDeliveries) {
  run::SendTimes table;
  std::map<uint64_t, double> expected;
  std::mt19937 random(7);
  uint64_t next = 0;
  // Far more messages in flight than the first 1024 slots take, ids dense
  // as the kit gives them; a fifth of the sends send an earlier message again.
  for (int step = 0; step < 20000; ++step) {
    const double t = step * 0.5;
    if (random() % 3 != 0 || expected.empty()) {
      const uint64_t id = random() % 5 == 0 && next > 0 ? random() % next : next++;
      table.set(id, t);
      expected[id] = t;
    } else {
      auto it = expected.begin();
      std::advance(it, random() % expected.size());
      double found = -1;
      ASSERT_TRUE(table.take(it->first, found)) << it->first;
      EXPECT_EQ(found, it->second);
      expected.erase(it);
    }
  }
  ASSERT_GT(expected.size(), 2000u);
  for (const auto& [id, t] : expected) {
    double found = -1;
    ASSERT_TRUE(table.take(id, found)) << id;
    EXPECT_EQ(found, t);
    EXPECT_FALSE(table.take(id, found)) << id;
  }
  double untouched = 3;
  EXPECT_FALSE(table.take(next + 1, untouched));
  EXPECT_EQ(untouched, 3);
  table.set(5, 1);
  table.clear();
  EXPECT_FALSE(table.take(5, untouched));
}

}  // namespace
