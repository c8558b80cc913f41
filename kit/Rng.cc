/*
 * Implements the two generators, plus the factory that picks one by class name. MersenneTwister
 * fills its 624-word state from the seed and regenerates all of it in twist() whenever the read
 * index runs out, then tempers each word it hands out. LCG32 keeps one 31-bit state multiplied by
 * 16807 modulo 2^31 - 1.
 */
#include "kit/Rng.h"

namespace kit {

void MersenneTwister::seed(uint32_t s) {
  mt_[0] = s;
  for (int i = 1; i < 624; ++i) {
    mt_[i] = 1812433253u * (mt_[i - 1] ^ (mt_[i - 1] >> 30)) + static_cast<uint32_t>(i);
  }
  // Setting the index to 624 makes the first intRand() after seeding run twist().
  mti_ = 624;
  drawn_ = 0;
}

void MersenneTwister::twist() {
  constexpr uint32_t kUpper = 0x80000000u;
  constexpr uint32_t kLower = 0x7fffffffu;
  constexpr uint32_t kMatrixA = 0x9908b0dfu;
  int k = 0;
  // Words up to 226 combine with word k + 397 still ahead; the next loop wraps to k - 227, which
  // twist() has already replaced.
  for (; k < 624 - 397; ++k) {
    uint32_t y = (mt_[k] & kUpper) | (mt_[k + 1] & kLower);
    mt_[k] = mt_[k + 397] ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
  }
  for (; k < 623; ++k) {
    uint32_t y = (mt_[k] & kUpper) | (mt_[k + 1] & kLower);
    mt_[k] = mt_[k + (397 - 624)] ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
  }
  // The last word pairs with word 0, closing the ring.
  uint32_t y = (mt_[623] & kUpper) | (mt_[0] & kLower);
  mt_[623] = mt_[396] ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
  mti_ = 0;
}

uint32_t MersenneTwister::intRand() {
  if (mti_ >= 624) twist();
  uint32_t y = mt_[mti_++];
  // The tempering shifts and masks spread the state's bits over the output; intRand() counts every
  // draw in drawn_.
  y ^= (y >> 11);
  y ^= (y << 7) & 0x9d2c5680u;
  y ^= (y << 15) & 0xefc60000u;
  y ^= (y >> 18);
  ++drawn_;
  return y;
}

uint32_t LCG32::intRand() {
  // The product is taken in 64 bits: 2147483646 * 16807 fits there, but not in 32 bits. A state of
  // 0 maps to 0 forever.
  state_ = static_cast<uint32_t>((static_cast<uint64_t>(state_) * 16807u) % 2147483647u);
  ++drawn_;
  return state_;
}

std::unique_ptr<Rng> createRng(const std::string& className) {
  if (className == "MersenneTwister") return std::make_unique<MersenneTwister>();
  if (className == "LCG32") return std::make_unique<LCG32>();
  // An unknown name yields nullptr rather than an exception.
  return nullptr;
}

}  // namespace kit
