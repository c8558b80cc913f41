#include <cmath>
#include <deque>

#include <gtest/gtest.h>

#include "kit/Distributions.h"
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

// Returns the given uniforms in order.
class FixedRng : public kit::Rng {
 public:
  explicit FixedRng(std::deque<double> u) : u_(std::move(u)) {}
  const char* className() const override { return "Fixed"; }
  void seed(uint32_t) override {}
  uint32_t intRand() override { return 0; }
  double doubleRand() override {
    double v = u_.front();
    u_.pop_front();
    ++drawn_;
    return v;
  }
  size_t left() const { return u_.size(); }

 private:
  std::deque<double> u_;
};

TEST(DistributionsTest, FormulasFromKnownUniforms) {
  FixedRng r({0.25, 0.5, 0.25, 0.75, 0.2, 0.9, 0.3, 0.5, 0.999});
  EXPECT_DOUBLE_EQ(kit::uniform(r, 2.0, 6.0), 3.0);                          // 2 + 4 * 0.25
  EXPECT_DOUBLE_EQ(kit::exponential(r, 2.0), -2.0 * std::log(0.5));           // 1.386...
  // normal: U1 = 0.25 first, then U2 = 0.75 (cos(1.5 pi) = 0).
  EXPECT_NEAR(kit::normal(r, 1.0, 2.0), 1.0, 1e-12);
  // triang(0, 1, 4): m = 0.25; U = 0.2 < m -> 4 * sqrt(0.05).
  EXPECT_DOUBLE_EQ(kit::triang(r, 0.0, 1.0, 4.0), 4.0 * std::sqrt(0.2 * 0.25));
  // U = 0.9 >= m -> 4 * (1 - sqrt(0.75 * 0.1)).
  EXPECT_DOUBLE_EQ(kit::triang(r, 0.0, 1.0, 4.0), 4.0 * (1.0 - std::sqrt((1.0 - 0.25) * (1.0 - 0.9))));
  EXPECT_DOUBLE_EQ(kit::intuniform(r, 1, 10), 1 + std::floor(10 * 0.3));  // 4
  // truncnormal repeats until non-negative: (0.5, 0.999) gives a negative
  // value for mean -1... use mean 0 sd 1: sqrt(-2 ln 0.5) cos(2 pi 0.999) > 0.
  double t = kit::truncnormal(r, 0.0, 1.0);
  EXPECT_DOUBLE_EQ(t, std::sqrt(-2.0 * std::log(0.5)) * std::cos(2.0 * M_PI * 0.999));
  EXPECT_EQ(r.left(), 0u);
}

TEST(DistributionsTest, TruncnormalRedrawsNegativeValues) {
  // First pair: cos(2 pi 0.5) = -1 -> negative; second pair positive.
  FixedRng r({0.5, 0.5, 0.5, 0.0});
  double v = kit::truncnormal(r, 0.0, 1.0);
  EXPECT_DOUBLE_EQ(v, std::sqrt(-2.0 * std::log(0.5)));
  EXPECT_EQ(r.left(), 0u);
}

}  // namespace
