/*
 * Builds a run's random-number streams, and each module's map from local to global stream indices,
 * from Config entries. createRngs makes numRngs generators of one class. It seeds stream k from
 * its seed entry, or else from the automatic index k + run·numRngs. For LCG32 that index selects
 * one of 256 seeds computed at compile time. moduleRngMap reads a module's rng-<local> entries
 * into a table whose unmapped slots map to themselves. Both can report where each value came from.
 */
#include "run/config/RngSetup.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <new>

#include "kit/Error.h"
#include "run/config/ClassRegistry.h"
#include "run/config/Config.h"

namespace run {

namespace {

constexpr uint64_t kLcgModulus = 2147483647u;  // 2^31 - 1
constexpr uint64_t kLcgMultiplier = 16807u;
// This is the number of precomputed LCG32 automatic seeds; automatic indices past 255 wrap round
// the table.
constexpr int kAutoSeeds = 256;
// (2^31 - 2) / 256: the cycle length split into 256 equal strides.
constexpr uint64_t kSeedStride = (kLcgModulus - 1) / kAutoSeeds;
// Local indices in rng-<n> entries must lie below this, that is 0..99.
constexpr int kMaxLocalRngs = 100;

// Square-and-multiply; with a modulus below 2^32 every product fits in 64 bits. For example,
// powMod(3, 5, 7) gives 3^5 = 243, and 243 mod 7 = 5.
constexpr uint64_t powMod(uint64_t base, uint64_t exp, uint64_t mod) {
  uint64_t result = 1;
  base %= mod;
  while (exp > 0) {
    if (exp & 1) result = result * base % mod;
    base = base * base % mod;
    exp >>= 1;
  }
  return result;
}

constexpr std::array<uint32_t, kAutoSeeds> makeAutoSeeds() {
  std::array<uint32_t, kAutoSeeds> t{};
  for (int i = 0; i < kAutoSeeds; ++i)
    t[i] = static_cast<uint32_t>(powMod(kLcgMultiplier, static_cast<uint64_t>(i) * kSeedStride, kLcgModulus));
  return t;
}

constexpr std::array<uint32_t, kAutoSeeds> kAutoSeedTable = makeAutoSeeds();
static_assert(kAutoSeedTable[0] == 1, "the first automatic seed is 1");

bool allDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// A digit string as a number (strtol saturates at LONG_MAX, which lies
// above every valid index).
long digitsValue(const std::string& s) { return std::strtol(s.c_str(), nullptr, 10); }

}  // namespace

uint64_t bytesPerStream(const std::string& rngClass) {
  // A heap block's header and alignment come with every generator.
  constexpr uint64_t kBlockOverhead = 16;
  const uint64_t generator = rngClass == "LCG32" ? sizeof(kit::LCG32) : sizeof(kit::MersenneTwister);
  // The estimate counts the generator, its heap-block overhead and its owning pointer twice, plus
  // one StreamSeed record per stream.
  return 2 * (generator + kBlockOverhead + sizeof(std::unique_ptr<kit::Rng>)) + sizeof(StreamSeed);
}

uint32_t lcg32AutoSeed(long index) {
  // Wraps any index into 0..255, negatives included: 300 gives entry 44 and -1 gives entry 255.
  return kAutoSeedTable[static_cast<size_t>(((index % kAutoSeeds) + kAutoSeeds) % kAutoSeeds)];
}

namespace {

// The seed of stream k of run N, and the entry that set it (nullptr: the
// automatic seed).
struct ChosenSeed {
  uint32_t seed;
  const Config::Entry* entry;
};

ChosenSeed chooseSeed(const Config& config, const std::string& runSection, const KeyName& seedName, bool lcg, int k,
                      int runNumber, int numRngs, std::ostream& runOutput) {
  const std::string& key = seedName.text();
  const Config::Entry* e = config.find(runSection, seedName);
  // An entry with an empty value is treated as absent, and the automatic seed applies.
  if (e != nullptr && !e->rawValue.empty()) {
    long v = config.getInt(runSection, seedName, 0);
    // Both signed and unsigned 32-bit spellings are accepted. A negative value is then taken
    // modulo 2^32, so -1 seeds with 4294967295.
    if (v < -2147483648L || v > 4294967295L)
      throw kit::RuntimeError(kit::strprintf("Entry [%s]/%s=: `%s' is not a valid seed (it must fit in 32 bits)",
                                             std::string(config.sectionOf(*e)).c_str(), key.c_str(),
                                             std::string(e->rawValue).c_str()));
    // A multiple of the modulus is zero to the generator: it would stay at
    // 0 and every draw would be 0.
    if (lcg && static_cast<uint32_t>(v) % 2147483647u == 0)
      throw kit::RuntimeError(
          kit::strprintf("LCG32: zero is not allowed as seed in %s config file entry", key.c_str()));
    return ChosenSeed{static_cast<uint32_t>(v), e};
  }
  // Runs get disjoint blocks of numRngs indices: with numRngs 2, run 3 gives stream 0 index 6 and
  // stream 1 index 7.
  const long autoIndex = static_cast<long>(k) + static_cast<long>(runNumber) * numRngs;
  if (!lcg) return ChosenSeed{static_cast<uint32_t>(autoIndex), nullptr};
  // This only warns; lcg32AutoSeed then wraps the index modulo 256, so two streams can share a
  // seed.
  if (autoIndex > kAutoSeeds - 1)
    runOutput << "Warning: LCG32: out of the 256 auto seed values, wrapping around -- decrease num-rngs=" << numRngs
              << " value or run numbers, or use a different RNG class like Mersenne Twister\n";
  return ChosenSeed{lcg32AutoSeed(autoIndex), nullptr};
}

}  // namespace

std::vector<std::unique_ptr<kit::Rng>> createRngs(const Config& config, int numRngs, const std::string& rngClass,
                                                  int runNumber, std::ostream& runOutput,
                                                  std::vector<StreamSeed>* seeds) {
  if (kit::createRng(rngClass) == nullptr) {
    // Not a generator: tell an unknown name from a class of another kind.
    checkClass(rngClass, "Rng");
    throw kit::RuntimeError(kit::strprintf("Class \"%s\" is not subclassed from Rng", rngClass.c_str()));
  }
  const bool lcg = rngClass == "LCG32";
  const Key seedKey = lcg ? Key::SeedLcg32 : Key::SeedMt;
  const std::string runSection = runSectionName(runNumber);
  // seeds is cleared up front, so after a successful return it holds exactly one record per
  // stream, in stream order.
  if (seeds != nullptr) seeds->clear();

  std::vector<std::unique_ptr<kit::Rng>> rngs;
  try {
    rngs.reserve(static_cast<size_t>(numRngs > 0 ? numRngs : 0));
    for (int k = 0; k < numRngs; ++k) {
      std::unique_ptr<kit::Rng> rng = kit::createRng(rngClass);
      const KeyName seedName(seedKey, {std::to_string(k)});
      const ChosenSeed chosen = chooseSeed(config, runSection, seedName, lcg, k, runNumber, numRngs, runOutput);
      rng->seed(chosen.seed);
      rngs.push_back(std::move(rng));
      if (seeds != nullptr) seeds->push_back(StreamSeed{chosen.seed, seedName.text(), chosen.entry});
    }
  } catch (const std::bad_alloc&) {
    // The streams made so far are freed first, so that the report has room.
    const size_t made = rngs.size();
    // Swapping with an empty vector releases the capacity too, which clear() would keep.
    std::vector<std::unique_ptr<kit::Rng>>().swap(rngs);
    if (seeds != nullptr) std::vector<StreamSeed>().swap(*seeds);
    // made is the number of streams completed, which is also the 0-based index of the stream that
    // failed.
    throw kit::RuntimeError(kit::strprintf("Out of memory while creating stream %zu of num-rngs = %d", made, numRngs));
  }
  return rngs;
}

std::vector<int> moduleRngMap(const Config& config, const std::string& modulePath, int numRngs,
                              std::vector<const Config::Entry*>* sources) {
  if (sources != nullptr) sources->clear();
  // When a local index appears more than once, only its first match in the returned order is used.
  std::vector<Config::SuffixMatch> found = config.findWithSuffix(Key::ModuleRng, modulePath);
  std::vector<std::string> seen;  // local indices as written; the first one counts
  struct Mapped {
    int local, global;
    const Config::Entry* entry;
  };
  std::vector<Mapped> mapping;
  for (const Config::SuffixMatch& m : found) {
    bool repeated = false;
    for (const std::string& s : seen) repeated = repeated || s == m.suffix;
    if (repeated) continue;
    seen.push_back(m.suffix);

    const std::string value(m.entry->rawValue);
    // Both the local index and the global value must be plain decimal digits: no sign, no blanks,
    // not empty.
    if (!allDigits(m.suffix) || !allDigits(value))
      throw kit::RuntimeError(
          kit::strprintf("Configuration error: rng-%s=%s of module %s: numeric RNG indices expected", m.suffix.c_str(),
                         value.c_str(), modulePath.c_str()));
    long local = digitsValue(m.suffix);
    long global = digitsValue(value);
    if (local >= kMaxLocalRngs)
      throw kit::RuntimeError(
          kit::strprintf("Configuration error: rng-%ld=... of module %s: local RNG index out of supported range 0..99",
                         local, modulePath.c_str()));
    if (global >= numRngs)
      throw kit::RuntimeError(
          kit::strprintf("Configuration error: rng-%ld=%ld of module %s: RNG index out of range (num-rngs=%d)", local,
                         global, modulePath.c_str(), numRngs));
    mapping.push_back(Mapped{static_cast<int>(local), static_cast<int>(global), m.entry});
  }
  if (mapping.empty()) return {};
  int highest = 0;
  for (const Mapped& m : mapping) highest = std::max(highest, m.local);
  std::vector<int> table(static_cast<size_t>(highest) + 1);
  // Unmapped local indices map to themselves: rng-2=5 alone yields the table {0, 1, 5}.
  for (int i = 0; i <= highest; ++i) table[i] = i;
  for (const Mapped& m : mapping) table[m.local] = m.global;
  if (sources != nullptr) {
    sources->assign(table.size(), nullptr);
    // sources mirrors table, with nullptr wherever a slot keeps its identity mapping.
    for (const Mapped& m : mapping) (*sources)[m.local] = m.entry;
  }
  return table;
}

}  // namespace run
