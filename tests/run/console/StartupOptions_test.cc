/*
 * Checks readStartupOptions against ini text that readIni writes into a temporary directory. It
 * covers the defaults of an empty [General] section, values set there, the exact error text for
 * bad classes and numbers, and the warnings for obsolete keys. Each case reads a fresh Config
 * once. Errors arrive as kit::RuntimeError and their what() text is compared whole. Warnings
 * collect in FakeUserInterface::messages in the order they were raised. warnObsoleteRunKeys is
 * called per run number after readStartupOptions has already reported the [General] warnings.
 */
#include "run/console/StartupOptions.h"

#include <gtest/gtest.h>

#include "kit/Error.h"
#include "run/config/Config.h"
#include "run/config/ObsoleteKeys.h"
#include "tests/run/config/ConfigTest_helper.h"

namespace run {
namespace {

using testing::FakeUserInterface;
using testing::readIni;
using testing::TempDir;

TEST(StartupOptionsTest, DefaultsAndConfiguredValues) {
  TempDir dir;
  FakeUserInterface ui;
  {
    Config config;
    // A [General] header with no entries, so each option checked below must come from its default.
    readIni(config, dir, "[General]\n");
    StartupOptions o = readStartupOptions(config, &ui);
    EXPECT_EQ(o.numRngs, 1);
    EXPECT_EQ(o.rngClass, "MersenneTwister");
    EXPECT_EQ(o.outputVectorPrecision, 12);
    EXPECT_EQ(o.outputScalarPrecision, 12);
    EXPECT_FALSE(o.fnameAppendHost);
    EXPECT_EQ(o.userInterface, "");
    EXPECT_EQ(o.loadLibs, "");
    EXPECT_TRUE(o.printUndisposed);
    EXPECT_FALSE(o.performGc);
    EXPECT_EQ(o.schedulerClass, "SequentialScheduler");
    EXPECT_FALSE(o.parallelSimulation);
  }
  Config config;
  // A second file, opts.ini, in the same directory. The value 0x10 must be read as 16, so integers
  // accept hexadecimal. load-libs comes back joined to the ini file's directory, as dir.path() +
  // "/libs/a".
  readIni(config, dir,
          "[General]\nnum-rngs = 3\nrng-class = LCG32\noutput-vector-precision = 0x10\nfname-append-host = on\n"
          "user-interface = Console\nload-libs = libs/a\nprint-undisposed = no\ntotal-stack-kb = 64\n"
          "outputscalarmanager-class = FileOutputScalarManager\n",
          "opts.ini");
  StartupOptions o = readStartupOptions(config, &ui);
  EXPECT_EQ(o.numRngs, 3);
  EXPECT_EQ(o.rngClass, "LCG32");
  EXPECT_EQ(o.outputVectorPrecision, 16);
  EXPECT_TRUE(o.fnameAppendHost);
  EXPECT_EQ(o.userInterface, "Console");
  EXPECT_EQ(o.loadLibs, dir.path() + "/libs/a");
  EXPECT_FALSE(o.printUndisposed);
  EXPECT_EQ(o.totalStackKb, 64);
  // None of these keys is obsolete, so nothing may reach the user interface.
  EXPECT_TRUE(ui.messages.empty());
}

TEST(StartupOptionsTest, ClassAndValueErrors) {
  struct Case {
    std::string line;
    std::string error;
  };
  // Each line goes under [General] of its own file; an empty error means readStartupOptions must
  // not throw. 99999999999 does not fit an int, so it is refused as an invalid integer rather than
  // as a negative or oversized count. -2147483648 parses and is then refused as negative.
  // Precision 64 and 0 pass, while 65 fails, so both bounds are inclusive.
  const Case cases[] = {
      {"scheduler-class = FileOutputVectorManager",
       "Class \"FileOutputVectorManager\" is not subclassed from Scheduler"},
      {"outputvectormanager-class = Nope",
       "Class \"Nope\" not found -- perhaps its code was not linked in, or the class wasn't registered"},
      {"snapshotmanager-class = LCG32", "Class \"LCG32\" is not subclassed from SnapshotManager"},
      {"configuration-class = MersenneTwister", "Class \"MersenneTwister\" is not subclassed from Configuration"},
      {"configuration-class = FileConfig",
       "Class \"FileConfig\" not found -- perhaps its code was not linked in, or the class wasn't registered"},
      {"parallel-simulation = true\nparsim-communications-class = NullMessageProtocol",
       "Class \"NullMessageProtocol\" is not subclassed from ParsimCommunications"},
      {"parsim-communications-class = NullMessageProtocol", ""},  // checked only in parallel mode
      {"num-rngs = many", "Entry [General]/num-rngs=: `many' is not a valid integer value"},
      {"num-rngs = 99999999999", "Entry [General]/num-rngs=: `99999999999' is not a valid integer value"},
      {"num-rngs = -1", "Configuration error: num-rngs=-1: the number of RNGs cannot be negative"},
      {"output-scalar-precision = 64\noutput-vector-precision = 64", ""},
      {"output-scalar-precision = 65",
       "Configuration error: output-scalar-precision=65: the precision cannot exceed 64 significant digits"},
      {"output-vector-precision = 100000000",
       "Configuration error: output-vector-precision=100000000: the precision cannot exceed 64 significant "
       "digits"},
      {"output-scalar-precision = 0\noutput-vector-precision = 0", ""},
      {"output-scalar-precision = -1",
       "Configuration error: output-scalar-precision=-1: the precision cannot be negative"},
      {"output-vector-precision = -2147483648",
       "Configuration error: output-vector-precision=-2147483648: the precision cannot be negative"},
      // Refused before a single stream is made, with the limit of this
      // machine, which no test can know exactly.
      {"num-rngs = 2000000000", "Configuration error: num-rngs=2000000000: at most "},
  };
  for (const Case& c : cases) {
    TempDir dir;
    Config config;
    FakeUserInterface ui;
    // A fresh directory, config and interface per case keep one case's keys and messages out of
    // the next.
    readIni(config, dir, "[General]\n" + c.line + "\n");
    std::string error;
    // error stays empty when nothing is thrown, which is what the cases with an empty expected
    // error require.
    try {
      readStartupOptions(config, &ui);
    } catch (const kit::RuntimeError& e) {
      error = e.what();
    }
    // The num-rngs limit depends on the memory this process may use, so only the fixed prefix, a
    // middle phrase and the suffix of the message are compared.
    if (c.error.ends_with("at most ")) {
      EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.line;
      EXPECT_NE(error.find(" streams fit in the "), std::string::npos) << error;
      EXPECT_TRUE(error.ends_with(" MiB of memory this process may use")) << error;
    } else {
      EXPECT_EQ(error, c.error) << c.line;
    }
  }
}

TEST(StartupOptionsTest, ObsoleteKeyWarnings) {
  TempDir dir;
  Config config;
  FakeUserInterface ui;
  // random-seed= and gen2-seed= together must yield one combined warning, and keys in [Console]
  // and [Run 4] must not be reported by readStartupOptions.
  readIni(config, dir,
          "[General]\ndistributed = true\nrandom-seed = 5\n[Other]\ngen2-seed = 3\n"
          "[Console]\ndisplay-update = 1\n[Run 4]\nverbose-simulation = true\n");
  readStartupOptions(config, &ui);
  EXPECT_EQ(ui.messages,
            (std::vector<std::string>{
                "Warning: config entry distributed= is obsolete (parallel simulation support was reimplemented)",
                "Warning: config entries random-seed= and genX-seed= are obsolete!\nTHE SEEDS YOU SPECIFIED ARE "
                "NOT USED. Please update your ini file to the current random number configuration."}));
  ui.messages.clear();
  // Run 1 has no section of its own, yet display-update= from [Console] is still reported for it.
  warnObsoleteRunKeys(config, 1, &ui);
  EXPECT_EQ(ui.messages, (std::vector<std::string>{"Warning: ini file entry display-update= is obsolete, use "
                                                   "status-frequency= instead!"}));
  ui.messages.clear();
  warnObsoleteRunKeys(config, 4, &ui);
  // Run 4 yields two warnings; only the second, for the key in [Run 4] itself, has its text
  // pinned.
  EXPECT_EQ(ui.messages.size(), 2u);
  EXPECT_EQ(ui.messages[1], "Warning: ini file entry verbose-simulation= is obsolete, use event-banners= instead!");

  Config quiet;
  FakeUserInterface ui2;
  // distributed set to false draws no warning, so that warning depends on the value and not merely
  // on the key being present.
  readIni(quiet, dir, "[General]\ndistributed = false\n", "quiet.ini");
  readStartupOptions(quiet, &ui2);
  EXPECT_TRUE(ui2.messages.empty());
}

}  // namespace
}  // namespace run
