// What the program ignores, made visible on standard error, while standard
// output and the exit code stay as they were.
#include <gtest/gtest.h>

#include <regex>

#include "tests/cli/ConsoleSupport_helper.h"

namespace {

using clitest::count;
using clitest::Probes;
using clitest::ProgramResult;
using run::testing::TempDir;

// Each test gets a fresh probe setup and temporary directory; run() also clears the probe log, so
// a test that calls it several times sees only the latest run's log, while the Probes::config it
// set stays.
class Warnings : public ::testing::Test {
 protected:
  void SetUp() override {
    clitest::registerConsoleTestTypes();
    Probes::reset();
  }
  ProgramResult run(const std::string& ini, const std::vector<std::string>& args = {}) {
    Probes::log = clitest::ProbeLog();
    return clitest::runProgram(dir_, ini, args);
  }
  // The path that each configuration warning prints before ":<line>: warning:".
  std::string ini() const { return dir_.path() + "/zorvin.ini"; }
  TempDir dir_;
};

// Without -r every run section is executed. Checking the last "Preparing" line as well as the
// count shows that numbering reaches 300.
TEST_F(Warnings, EveryRunSectionIsExecutedWithoutRunList) {
  std::string text = "[General]\nnetwork = ProbeNet\n";
  for (int i = 1; i <= 300; ++i) text += "[Run " + std::to_string(i) + "]\n";
  ProgramResult r = run(text);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(count(r.out, "Preparing for Run #"), 300);
  EXPECT_NE(r.out.find("Preparing for Run #300...\n"), std::string::npos);
}

// Run 1 fails while building BadNet, so it reports nothing. Runs 2 and 3 each report the misspelt
// key, the entry of the misspelt section, and their own extra=. Only a run's own section counts,
// so run 3 never names run 2's entries.
TEST_F(Warnings, UnusedEntriesAreReportedAtTheEndOfEachRunThatReachedItsEventLoop) {
  Probes::config.times = {1};
  ProgramResult r =
      run("[General]\n"             // 1
          "network = ProbeNet\n"    // 2
          "sim-time-limt = 5s\n"    // 3
          "[Paramters]\n"           // 4
          "x = 1\n"                 // 5
          "[Run 1]\n"               // 6
          "network = BadNet\n"      // 7
          "[Run 2]\n"               // 8
          "express-mode = false\n"  // 9
          "extra = 1\n"             // 10
          "[Run 3]\n"               // 11
          "extra = 2\n",            // 12
          {"-r", "1,2,3"});
  // Exit code 1 comes from run 1's failure, not from the warnings.
  EXPECT_EQ(r.exitCode, 1);
  // Run 1 failed while building its network: its error says enough.
  const std::string f = ini();
  EXPECT_EQ(r.err, f + ":3: warning: [General] sim-time-limt= was not used by run 2\n" + f +
                       ":5: warning: [Paramters] x= was not used by run 2\n" + f +
                       ":10: warning: [Run 2] extra= was not used by run 2\n" + f +
                       ":3: warning: [General] sim-time-limt= was not used by run 3\n" + f +
                       ":5: warning: [Paramters] x= was not used by run 3\n" + f +
                       ":12: warning: [Run 3] extra= was not used by run 3\n");
  // Warnings go only to standard error.
  EXPECT_EQ(r.out.find("warning"), std::string::npos);
}

// The signal at event 1 stops the program during run 1 with exit code 2. Run 1 still reports its
// unused entry, and run 2 is never reached, so it adds nothing.
TEST_F(Warnings, ARunEndedByASignalStillReports) {
  Probes::config.times = {0};
  Probes::config.period = 1;
  Probes::config.signalAtEvent = 1;
  ProgramResult r = run("[General]\nnetwork = ProbeNet\nunknown-key = 1\n", {"-r", "1,2"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, ini() + ":3: warning: [General] unknown-key= was not used by run 1\n");
}

TEST_F(Warnings, TrailingTextIsReportedOnceAndMisnamedRunSectionsAtStartUp) {
  Probes::config.times = {0};
  ProgramResult r =
      run("[General]\nnetwork = ProbeNet\n"
          "[Console]\nexpress-mode = true\nstatus-frequency = 10k\n"  // lines 3-5
          "[Run 01]\n"                                                // line 6
          "[Run 2]\n",
          {"-r", "1,2"});
  EXPECT_EQ(r.exitCode, 0);
  // The misnamed section is reported at start-up, before any run. The trailing `k' is reported
  // once, although both runs read that entry.
  EXPECT_EQ(r.err, ini() +
                       ":6: warning: section [Run 01] is read by no run; "
                       "the section of run 1 is written [Run 1]\n" +
                       ini() +
                       ":5: warning: [Console] status-frequency=10k: `k' after the number is ignored, "
                       "the value read is 10\n");
}

TEST_F(Warnings, IgnoredArgumentsAreNamedAndChangeNothingElse) {
  Probes::config.times = {1, 2};
  const std::string text = "[General]\nnetwork = ProbeNet\n[Run 2]\n";
  // The baseline has no ignored arguments. Every case below must match its standard output and
  // exit code and differ only on standard error.
  const ProgramResult plain = run(text, {"-r", "2"});
  struct Case {
    std::vector<std::string> args;
    std::string warnings;
  };
  // In the last case the first -r still selects run 2, so the output stays the baseline's.
  const Case cases[] = {
      {{"-r", "2", "other.ini"},
       "zorvinsim: warning: argument `other.ini' ignored: it is not an option; to read this file, write -f "
       "other.ini\n"},
      {{"--help", "-r", "2"},
       "zorvinsim: warning: option `--help' ignored: an option is one dash and a letter (-h, -f, -u, -l, -r); "
       "for help, write -h\n"},
      {{"-r", "2", "-x", "9", "-r", "1"},
       "zorvinsim: warning: option `-x 9' ignored: unknown option; the options are -h, -f, -u, -l and -r\n"
       "zorvinsim: warning: option `-r 1' ignored: only the first -r counts\n"},
  };
  for (const Case& c : cases) {
    ProgramResult r = run(text, c.args);
    EXPECT_EQ(r.err, c.warnings);
    EXPECT_EQ(r.out, plain.out);
    EXPECT_EQ(r.exitCode, plain.exitCode);
  }
  // The baseline writes no warnings, so each case's standard error holds only the warnings about
  // its arguments.
  EXPECT_EQ(plain.err, "");
}

}  // namespace
