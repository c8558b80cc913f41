// The distributions' formulas, from known uniforms.
#include <cmath>
#include <deque>

#include <gtest/gtest.h>

#include "kit/Distributions.h"
#include "kit/Rng.h"

namespace {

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
  EXPECT_DOUBLE_EQ(kit::uniform(r, 2.0, 6.0), 3.0);                  // 2 + 4 * 0.25
  EXPECT_DOUBLE_EQ(kit::exponential(r, 2.0), -2.0 * std::log(0.5));  // 1.386...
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
