/*
 * Checks both generators against fixed outputs for given seeds, including output 10000 of the
 * Mersenne Twister, past the first refill of its state. Also checks the factory that creates a
 * generator from its class name, which returns null for an unknown name.
 */
#include <gtest/gtest.h>

#include "kit/Rng.h"

namespace {

TEST(RngTest, MersenneTwisterReferenceOutputs) {
  kit::MersenneTwister a(5489);
  EXPECT_EQ(a.intRand(), 3499211612u);
  kit::MersenneTwister b(1);
  EXPECT_EQ(b.intRand(), 1791095845u);
  // Past the first twist of the state the sequence must still match.
  kit::MersenneTwister c(5489);
  uint32_t v = 0;
  for (int i = 0; i < 10000; ++i) v = c.intRand();
  EXPECT_EQ(v, 4123659995u);  // the 10000th output for seed 5489
  kit::MersenneTwister d(1);
  // doubleRand is the first integer output divided by 2^32 for the Mersenne Twister, and by
  // 2147483647 for LCG32.
  EXPECT_EQ(d.doubleRand(), 1791095845u / 4294967296.0);
}

TEST(RngTest, Lcg32ReferenceOutputs) {
  kit::LCG32 r(1);
  EXPECT_EQ(r.intRand(), 16807u);
  EXPECT_EQ(r.intRand(), 282475249u);
  EXPECT_EQ(r.intRand(), 1622650073u);
  kit::LCG32 s(1);
  EXPECT_EQ(s.doubleRand(), 16807 / 2147483647.0);
}

TEST(RngTest, CreateByClassName) {
  EXPECT_STREQ(kit::createRng("MersenneTwister")->className(), "MersenneTwister");
  EXPECT_STREQ(kit::createRng("LCG32")->className(), "LCG32");
  EXPECT_EQ(kit::createRng("Nope"), nullptr);
}

}  // namespace
