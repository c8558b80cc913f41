// Random-number generators.  Each stream is one Rng object; the run set-up
// creates `num-rngs` of them, all of one class, and seeds them per run.
//
//   MersenneTwister: MT19937 with its standard initialisation from one
//     32-bit seed; doubleRand() = next 32-bit output x 2^-32, in [0, 1).
//   LCG32: the minimal standard generator x' = 16807 x mod (2^31 - 1);
//     doubleRand() = x' / (2^31 - 1).  A seed of 0 is not allowed.
//
// Generators are created by class name through createRng(), which returns
// nullptr for a name it does not know, so the run set-up can check a
// configured class.
#ifndef ZORVIN_KIT_RNG_H_
#define ZORVIN_KIT_RNG_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kit {

class Rng {
 public:
  virtual ~Rng() = default;
  virtual const char* className() const = 0;
  virtual void seed(uint32_t s) = 0;
  // Next raw output.
  virtual uint32_t intRand() = 0;
  // Uniform in [0, 1).
  virtual double doubleRand() = 0;
  // Number of draws since the last seed (for tests and diagnostics).
  uint64_t numDrawn() const { return drawn_; }

 protected:
  uint64_t drawn_ = 0;
};

class MersenneTwister final : public Rng {
 public:
  explicit MersenneTwister(uint32_t s = 5489u) { seed(s); }
  const char* className() const override { return "MersenneTwister"; }
  void seed(uint32_t s) override;
  uint32_t intRand() override;
  double doubleRand() override { return intRand() * (1.0 / 4294967296.0); }

 private:
  void twist();
  uint32_t mt_[624];
  int mti_ = 624;
};

class LCG32 final : public Rng {
 public:
  explicit LCG32(uint32_t s = 1) { seed(s); }
  const char* className() const override { return "LCG32"; }
  void seed(uint32_t s) override {
    state_ = s;
    drawn_ = 0;
  }
  uint32_t intRand() override;
  double doubleRand() override { return intRand() / 2147483647.0; }

 private:
  uint32_t state_;
};

// The generator classes the kit knows, by name.  createRng() returns nullptr
// for an unknown name.
std::unique_ptr<Rng> createRng(const std::string& className);

}  // namespace kit

#endif  // ZORVIN_KIT_RNG_H_
