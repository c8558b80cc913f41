/*
 * Checks how random number streams are built for a run and how module-local stream indices map to
 * global ones. createRngs seeds each stream from a seed-N entry (a run section before [General])
 * or else from an automatic seed. For MersenneTwister that seed is run times stream count plus
 * stream index; for LCG32 that index picks from a table of 256 seeds, with a warning when it
 * wraps. moduleRngMap reads rng-N entries from [General] and also reports which entry set each
 * local index.
 */
#include "run/config/RngSetup.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>

#include "kit/Error.h"
#include "run/config/Config.h"
#include "tests/run/config/ConfigTest_helper.h"

namespace run {
namespace {

using testing::readIni;
using testing::TempDir;

// The first draws of a stream, to compare streams by what they produce.
std::vector<uint32_t> firstDraws(kit::Rng& rng) {
  std::vector<uint32_t> v;
  // Five draws are enough to tell streams seeded differently apart.
  for (int i = 0; i < 5; ++i) v.push_back(rng.intRand());
  return v;
}

// Returns the message of a kit::RuntimeError, or an empty string when the call throws nothing.
// Other exception types are not caught.
std::string errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const kit::RuntimeError& e) {
    return e.what();
  }
  return "";
}

TEST(RngSetupTest, AutomaticAndConfiguredMersenneTwisterSeeds) {
  TempDir dir;
  Config config;
  // 0x10 is read as hexadecimal, so stream 1 gets seed 16 in every run.
  readIni(config, dir, "[General]\nseed-1-mt = 0x10\n[Run 2]\nseed-0-mt = 42\n");
  std::ostringstream out;
  struct Case {
    int run;
    std::vector<uint32_t> seeds;
  };
  const Case cases[] = {
      {3, {6, 16}},   // stream 0: 0 + 3*2; stream 1 from General
      {2, {42, 16}},  // the run section overrides stream 0 only
      {1, {2, 16}},
  };
  for (const Case& c : cases) {
    // The same output stream serves every call; the final check shows MersenneTwister never writes
    // a warning.
    auto rngs = createRngs(config, 2, "MersenneTwister", c.run, out);
    ASSERT_EQ(rngs.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
      EXPECT_STREQ(rngs[k]->className(), "MersenneTwister");
      kit::MersenneTwister expected(c.seeds[k]);
      EXPECT_EQ(firstDraws(*rngs[k]), firstDraws(expected)) << "run " << c.run << " stream " << k;
    }
  }
  EXPECT_EQ(out.str(), "");
}

TEST(RngSetupTest, RunThreeWithTwoStreamsSeedsSixAndSeven) {
  TempDir dir;
  Config config;
  readIni(config, dir, "[General]\n");
  std::ostringstream out;
  auto a = createRngs(config, 2, "MersenneTwister", 3, out);
  kit::MersenneTwister six(6), seven(7);
  EXPECT_EQ(firstDraws(*a[0]), firstDraws(six));
  EXPECT_EQ(firstDraws(*a[1]), firstDraws(seven));
  // Building the streams again restarts them from the same seeds rather than going on from the
  // earlier draws.
  auto b = createRngs(config, 2, "MersenneTwister", 3, out);  // afresh: the same draws again
  kit::MersenneTwister six2(6);
  EXPECT_EQ(firstDraws(*b[0]), firstDraws(six2));
}

TEST(RngSetupTest, Lcg32AutoSeedTableAndWrapAround) {
  std::set<uint32_t> distinct;
  for (int i = 0; i < 256; ++i) {
    uint32_t s = lcg32AutoSeed(i);
    // Every table seed lies in 1 .. 2^31-2, and the 256 seeds are all distinct.
    EXPECT_GE(s, 1u);
    EXPECT_LT(s, 2147483647u);
    distinct.insert(s);
  }
  // 16807^(i*8388607) mod (2^31-1), worked out apart from the table.
  EXPECT_EQ(lcg32AutoSeed(0), 1u);
  EXPECT_EQ(lcg32AutoSeed(1), 1043219357u);
  EXPECT_EQ(lcg32AutoSeed(255), 1988022247u);
  EXPECT_EQ(distinct.size(), 256u);
  // The index wraps modulo 256, even for indices far beyond the int range.
  EXPECT_EQ(lcg32AutoSeed(256), lcg32AutoSeed(0));
  EXPECT_EQ(lcg32AutoSeed(3 + 256L * 20000000000L), lcg32AutoSeed(3));  // beyond the int range

  TempDir dir;
  Config config;
  readIni(config, dir, "[General]\n");
  std::ostringstream out;
  // Run 0 with one stream uses index 0, whose table seed is 1.
  auto rngs = createRngs(config, 1, "LCG32", 0, out);
  kit::LCG32 one(1);
  EXPECT_EQ(firstDraws(*rngs[0]), firstDraws(one));

  rngs = createRngs(config, 2, "LCG32", 127, out);  // indices 254, 255: still inside the table
  EXPECT_EQ(out.str(), "");
  kit::LCG32 last(lcg32AutoSeed(255));
  EXPECT_EQ(firstDraws(*rngs[1]), firstDraws(last));

  // Run 128 with two streams asks for indices 256 and 257. Both wrap, so the warning is written
  // once per stream.
  rngs = createRngs(config, 2, "LCG32", 128, out);  // 256, 257: wrap to entries 0 and 1
  const std::string warning =
      "Warning: LCG32: out of the 256 auto seed values, wrapping around -- decrease num-rngs=2 value or run "
      "numbers, or use a different RNG class like Mersenne Twister\n";
  EXPECT_EQ(out.str(), warning + warning);
  kit::LCG32 wrapped(lcg32AutoSeed(1));
  EXPECT_EQ(firstDraws(*rngs[1]), firstDraws(wrapped));
}

TEST(RngSetupTest, SeedAndClassErrors) {
  TempDir dir;
  Config config;
  // Run 5 overrides seed-0-mt with its own value, which the run-5 call below uses.
  readIni(config, dir, "[General]\nseed-0-lcg32 = 0\nseed-0-mt = abc\n[Run 5]\nseed-0-mt = 4294967296\n");
  std::ostringstream out;
  EXPECT_EQ(errorOf([&] { createRngs(config, 1, "LCG32", 1, out); }),
            "LCG32: zero is not allowed as seed in seed-0-lcg32 config file entry");
  EXPECT_EQ(errorOf([&] { createRngs(config, 1, "MersenneTwister", 1, out); }),
            "Entry [General]/seed-0-mt=: `abc' is not a valid integer value");
  Config modulus;
  // A seed equal to the modulus 2^31-1 is refused with the same zero message.
  readIni(modulus, dir, "[General]\nseed-0-lcg32 = 2147483647\n");
  EXPECT_EQ(errorOf([&] { createRngs(modulus, 1, "LCG32", 1, out); }),
            "LCG32: zero is not allowed as seed in seed-0-lcg32 config file entry");
  // Only that the run-5 seed fails is checked here, not its wording.
  EXPECT_NE(errorOf([&] { createRngs(config, 1, "MersenneTwister", 5, out); }), "");
  EXPECT_EQ(errorOf([&] { createRngs(config, 1, "Dice", 1, out); }),
            "Class \"Dice\" not found -- perhaps its code was not linked in, or the class wasn't registered");
  // A registered class that is not an Rng is refused with a different message from an unknown
  // class.
  EXPECT_EQ(errorOf([&] { createRngs(config, 1, "SequentialScheduler", 1, out); }),
            "Class \"SequentialScheduler\" is not subclassed from Rng");
}

TEST(RngSetupTest, ModuleStreamMaps) {
  // `sources`: the line of the entry behind each local index (0: none); the
  // entries start on line 4.
  struct Case {
    std::string entries;
    std::string module;
    int numRngs;
    std::vector<int> table;
    std::string error;
    std::vector<int> sources;
  };
  // The table maps each local index to a global stream, up to the highest index set; indices with
  // no entry keep their own number, as in {0, 1, 0}. A module that no key matches gets an empty
  // table. A global index must be below num-rngs, and local indices run from 0 to 99. Where two
  // entries set the same index, the first wins.
  const Case cases[] = {
      {"**.pos.rng-0 = 1", "ZorvinNet.pos", 2, {1}, "", {4}},
      {"**.pos.rng-0 = 1",
       "ZorvinNet.pos",
       1,
       {},
       "Configuration error: rng-0=1 of module ZorvinNet.pos: RNG index out of range (num-rngs=1)",
       {}},
      {"ZorvinNet.pos.rng-2 = 0", "ZorvinNet.pos", 1, {0, 1, 0}, "", {0, 0, 4}},
      {"**.pos.rng-0 = 1", "ZorvinNet.observer", 2, {}, "", {}},
      {"ZorvinNet.node[{0..1}].mac.rng-1 = 0", "ZorvinNet.node[1].mac", 1, {0, 0}, "", {0, 4}},
      {"ZorvinNet.node[{0..1}].mac.rng-1 = 0", "ZorvinNet.node[2].mac", 1, {}, "", {}},
      {"**.rng-0 = 1\n**.rng-0 = 0", "ZorvinNet.pos", 2, {1}, "", {4}},  // the first entry counts
      {"**.rng-1 = 0\n**.pos.rng-0 = 1", "ZorvinNet.pos", 2, {1, 0}, "", {5, 4}},
      {"**.rng-x = 1",
       "ZorvinNet.pos",
       2,
       {},
       "Configuration error: rng-x=1 of module ZorvinNet.pos: numeric RNG indices expected",
       {}},
      {"**.rng-0 = one",
       "ZorvinNet.pos",
       2,
       {},
       "Configuration error: rng-0=one of module ZorvinNet.pos: numeric RNG indices expected",
       {}},
      {"**.rng-100 = 0",
       "ZorvinNet.pos",
       2,
       {},
       "Configuration error: rng-100=... of module ZorvinNet.pos: local RNG index out of supported range 0..99",
       {}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    Config config;
    // Entries of a run section never count.
    readIni(config, dir, "[Run 1]\n**.rng-0 = 7\n[General]\n" + c.entries + "\n");
    std::vector<int> table;
    // Seeded with one entry so that the test sees the call replacing the list rather than adding
    // to it.
    std::vector<const Config::Entry*> sources = {nullptr};  // replaced
    std::string error = errorOf([&] { table = moduleRngMap(config, c.module, c.numRngs, &sources); });
    EXPECT_EQ(error, c.error) << c.entries << " / " << c.module;
    if (c.error.empty()) {
      EXPECT_EQ(table, c.table) << c.entries << " / " << c.module;
      std::vector<int> lines;
      // Lines are compared, not pointers, with 0 standing for an index that no entry set.
      for (const Config::Entry* e : sources) lines.push_back(e != nullptr ? e->line : 0);
      EXPECT_EQ(lines, c.sources) << c.entries << " / " << c.module;
    }
  }
}

TEST(RngSetupTest, HighLocalIndexKeepsIdentityBelowIt) {
  TempDir dir;
  Config config;
  readIni(config, dir, "[General]\n**.rng-99 = 0\n");
  // Setting only index 99 gives a 100-entry table in which every lower index maps to itself.
  std::vector<int> table = moduleRngMap(config, "ZorvinNet.pos", 1);
  ASSERT_EQ(table.size(), 100u);
  EXPECT_EQ(table[99], 0);
  EXPECT_EQ(table[42], 42);
}

}  // namespace
}  // namespace run
