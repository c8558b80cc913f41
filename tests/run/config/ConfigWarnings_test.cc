/*
 * Tests the warnings the configuration store writes to its warning output: text left over after a
 * number, run section headers that no run reads because of how they are spelled or numbered, and
 * entries a run left unread. Each test reads ini text from a temporary directory into a Store,
 * sends warnings to a captured stream, and makes some lookups. It then compares the captured text
 * with exact lines that give file, line, section and key. Between runs, beginRun starts a fresh
 * record of what was read.
 */
#include "run/config/ConfigWarnings.h"

#include <gtest/gtest.h>

#include "tests/run/config/ConfigTest_helper.h"

namespace run {
namespace {

using testing::CapturedStream;
using testing::readIni;
using testing::Store;
using testing::TempDir;

// Every value is read twice, but each expectation holds at most one warning line, so a repeated
// read of one entry must not warn again. "1h 30m" read as a time gives 3600 + 1800 = 5400 with no
// warning, because units belong to a time.
TEST(ConfigWarnings, TrailingTextAfterANumberIsReportedOncePerEntry) {
  enum Read { INT, REAL, TIME };
  struct Case {
    std::string value;
    Read read;
    double expected;
    std::string ignored;  // "" when nothing is ignored
    // The part of the value that was actually read, quoted in the warning.
    std::string number;
  };
  // An integer read stops at the first character that cannot continue it. "12.5" reads 12 and
  // ignores ".5", and "0x1Fg" reads hex 31 and ignores "g". A bare "-3" or "0x1F" reads whole and
  // gives no warning.
  const Case cases[] = {
      {"10k", INT, 10, "k", "10"},     {"12 apples", INT, 12, "apples", "12"},
      {"0x1Fg", INT, 31, "g", "0x1F"}, {"12.5", INT, 12, ".5", "12"},
      {"-3", INT, -3, "", ""},         {"0x1F", INT, 31, "", ""},
      {"1e2x", REAL, 100, "x", "1e2"}, {"2.5 s", REAL, 2.5, "s", "2.5"},
      {"2.5", REAL, 2.5, "", ""},      {"1h 30m", TIME, 5400, "", ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    Store config;
    CapturedStream warnings;
    config.setWarningOutput(warnings.file());
    const std::string path = readIni(config, dir, "[General]\nk = " + c.value + "\n");
    // The second read of the same entry must return the same value and must not add a second
    // warning.
    for (int i = 0; i < 2; ++i) {
      // getInt takes a run section ahead of its section, while getReal and getTime are called here
      // with the section only.
      const double read = c.read == INT    ? static_cast<double>(config.getInt("Run 1", "General", "k", 0))
                          : c.read == REAL ? config.getReal("General", "k", 0)
                                           : config.getTime("General", "k", 0);
      EXPECT_EQ(read, c.expected) << c.value;
    }
    const std::string expected = c.ignored.empty()
                                     ? ""
                                     : path + ":2: warning: [General] k=" + c.value + ": `" + c.ignored +
                                           "' after the number is ignored, the value read is " + c.number + "\n";
    EXPECT_EQ(warnings.text(), expected) << c.value;
  }
}

TEST(ConfigWarnings, MisnamedRunSectionsAreReportedAtTheirFirstHeader) {
  const std::string generic = "the section of run N is written [Run N], N a plain number";
  struct Case {
    std::string name;
    std::string advice;  // "" when the section is a run section or not meant as one
  };
  const Case cases[] = {
      {"Run 1", ""},
      {"Run 2147483647", ""},
      {"Runner", ""},
      {"Run 01", "the section of run 1 is written [Run 1]"},
      {"Run 1 ", "the section of run 1 is written [Run 1]"},
      {"Run  7", "the section of run 7 is written [Run 7]"},
      {"Run +2", "the section of run 2 is written [Run 2]"},
      {"Run -0", "the section of run 0 is written [Run 0]"},
      {"Run x", generic},
      {"Run ", generic},
      {"Run 1,2", generic},
      {"Run 2147483648", "a run number is 0 to 2147483647"},
      {"Run -1", "a run number is 0 to 2147483647"},
      {"Run 99999999999999999999999", "a run number is 0 to 2147483647"},
      {"Run -99999999999999999999999", "a run number is 0 to 2147483647"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    Store config;
    CapturedStream warnings;
    config.setWarningOutput(warnings.file());
    const std::string path =
        readIni(config, dir, "[General]\n[" + c.name + "]\nx = 1\n[General]\n[" + c.name + "]\ny = 2\n");
    warnMisnamedRunSections(config);
    const std::string expected =
        c.advice.empty() ? "" : path + ":2: warning: section [" + c.name + "] is read by no run; " + c.advice + "\n";
    EXPECT_EQ(warnings.text(), expected) << "[" << c.name << "]";
  }
}

// The included file's entries come first because they stand at the include line, ahead of [Run 2].
// The included file is named as the include line wrote it, while the top file is named by the path
// it was read from. "network" was read through the General fallback, so it is not reported.
TEST(ConfigWarnings, UnusedEntriesNameFileLineSectionKeyAndRun) {
  TempDir dir;
  dir.write("sub/inc.ini", "[Paramters]\nZorvinNet.numNodes  = 5\n");
  Store config;
  CapturedStream warnings;
  config.setWarningOutput(warnings.file());
  config.readFile(dir.write("main.ini", "[General]\nnetwork = N\ninclude sub/inc.ini\n[Run 2]\nx = 1\n"));
  // Only reads after beginRun count for the run whose unused entries are reported.
  config.beginRun();
  config.getString("Run 2", "General", "network", "");
  warnUnusedEntries(config, 2);
  EXPECT_EQ(warnings.text(), "sub/inc.ini:2: warning: [Paramters] ZorvinNet.numNodes= was not used by run 2\n" +
                                 dir.path() + "/main.ini:5: warning: [Run 2] x= was not used by run 2\n");
}

// In the default mode, base entries whose keys the run did read are still reported as unused,
// because the run section's entries were found first. **.pError is one of them: it matches
// ZorvinNet.pError, but [Run 1] holds that key. With warn-shadowed-entries = false, only
// ZorvinNet.nothing, which no lookup touched, is reported.
TEST(ConfigWarnings, AnEntryBehindOneTheRunReadIsNotReportedWhenTheConfigurationSaysSo) {
  // The run section of a generated configuration stands in front of the
  // base it includes; what stands behind a key the run read was shadowed.
  const std::string base =
      "[Parameters]\nZorvinNet.numNodes = 5\n**.pError = 0.1\n**.numNodes = 7\nZorvinNet.nothing = 1\n";
  for (const bool warnShadowed : {true, false}) {
    TempDir dir;
    dir.write("base.ini", base);
    Store config;
    CapturedStream warnings;
    config.setWarningOutput(warnings.file());
    // The option goes into [General] of the including file, ahead of the run section.
    const std::string option = warnShadowed ? "" : "warn-shadowed-entries = false\n";
    config.readFile(dir.write("study.ini", "[General]\n" + option +
                                               "[Run 1]\nZorvinNet.numNodes = 3\nZorvinNet.pError = 0\n"
                                               "include base.ini\n"));
    config.beginRun();
    config.getString("Run 1", "Parameters", "ZorvinNet.numNodes", "");
    config.getString("Run 1", "Parameters", "ZorvinNet.pError", "");
    warnUnusedEntries(config, 1);
    // The include line names the file, and so do the warnings.
    const std::string typo = "base.ini:5: warning: [Parameters] ZorvinNet.nothing= was not used by run 1\n";
    EXPECT_EQ(warnings.text(), warnShadowed
                                   ? "base.ini:2: warning: [Parameters] ZorvinNet.numNodes= was not used by run 1\n"
                                     "base.ini:3: warning: [Parameters] **.pError= was not used by run 1\n"
                                     "base.ini:4: warning: [Parameters] **.numNodes= was not used by run 1\n" +
                                         typo
                                   : typo);
  }
}

}  // namespace
}  // namespace run
