// RngSetup: the global random-number streams of a run and the per-module
// stream maps, from the configuration.
//
// createRngs(config, numRngs, rngClass, run, out) returns `numRngs` fresh
// generators of class `rngClass`, seeded for run N.  Stream k is seeded
// from "seed-<k>-mt" (MersenneTwister) or "seed-<k>-lcg32" (LCG32), looked
// up in the run section, then `General`; without an entry the seed is
// automatic: k + N*numRngs for MersenneTwister, and for LCG32 entry
// (k + N*numRngs) mod 256 of lcg32AutoSeed's table, with a warning line on
// `out` (the run output) for every stream whose index passes 255.
// Errors (kit::RuntimeError): "Out of memory while creating stream %d of
// num-rngs = %d" when the streams do not fit after all, the class errors of ClassRegistry for an
// unknown or non-generator class, "LCG32: zero is not allowed as seed in %s
// config file entry", and a seed that does not fit in 32 bits.
// The same configuration and run number always give the same streams.
// With `seeds`, the seed of every stream is also handed back, with the key
// that would set it and the entry that did (the run record lists them).
//
// moduleRngMap(config, modulePath, numRngs) returns the module's table from
// local to global stream index, built from the `General` entries
// "<path>.rng-<k> = <g>" whose path part equals or matches modulePath
// (run sections do not count).  Empty when the module has no such entry;
// otherwise its length is one more than the highest k, and unmapped local
// indices map to themselves.  Errors:
//   "Configuration error: rng-%s=%s of module %s: numeric RNG indices expected"
//   "Configuration error: rng-%d=... of module %s: local RNG index out of supported range 0..99"
//   "Configuration error: rng-%d=%d of module %s: RNG index out of range (num-rngs=%d)"
// With `sources`, the entry behind each local index is handed back beside
// the table (nullptr for an index that maps to itself for want of one).
#ifndef ZORVIN_RUN_RNGSETUP_H_
#define ZORVIN_RUN_RNGSETUP_H_

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "kit/Rng.h"
#include "run/config/Config.h"

namespace run {

// The seed of one global stream, as createRngs() chose it.
struct StreamSeed {
  uint32_t seed;
  std::string key;             // "seed-<k>-mt" or "seed-<k>-lcg32"
  const Config::Entry* entry;  // the entry that set it; nullptr: the automatic seed
};

// A lower bound of what one global stream of class `rngClass` costs in
// memory while runs follow each other: the generator and its pointer twice
// (a run's streams are created while the previous run's still exist) and
// the seed noted for the run record.  An unknown class counts as the
// largest generator.
uint64_t bytesPerStream(const std::string& rngClass);

std::vector<std::unique_ptr<kit::Rng>> createRngs(const Config& config, int numRngs, const std::string& rngClass,
                                                  int runNumber, std::ostream& runOutput,
                                                  std::vector<StreamSeed>* seeds = nullptr);

std::vector<int> moduleRngMap(const Config& config, const std::string& modulePath, int numRngs,
                              std::vector<const Config::Entry*>* sources = nullptr);

// The fixed table of automatic LCG32 seeds: 256 points spaced evenly along
// the generator's cycle, starting with 1 (entry i is 16807^(i*8388607) mod
// (2^31-1)), so streams seeded from neighbouring entries do not overlap for
// about 8.4 million draws each.  The automatic seed of stream index `index`
// (k + N*numRngs, which may pass the int range): its entry modulo 256.
uint32_t lcg32AutoSeed(long index);

}  // namespace run

#endif  // ZORVIN_RUN_RNGSETUP_H_
