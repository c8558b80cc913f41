// An allocation failure in a run: named with what was under way, never
// "std::bad_alloc", the run failed and the results of earlier runs whole.
#include <gtest/gtest.h>

#include "tests/cli/ConsoleSupport_helper.h"

namespace {

using clitest::Probes;
using clitest::ProgramResult;
using clitest::readFile;
using clitest::Stage;
using run::testing::TempDir;

const char* const kRecorded = "output-run-record-file = zorvin.json\n";

TEST(OutOfMemory, AFailedAllocationNamesItsStepAndLeavesEarlierRunsWhole) {
  clitest::registerConsoleTestTypes();
  struct Case {
    const char* network;
    Stage stage;
    int passes;  // of the stage in run 1, so that run 2 fails
    const char* shown;
  };
  const Case cases[] = {
      {"PairNet", Stage::build, 1, "\n<!> Error: Out of memory while building the network.\n\n"},
      {"PairNet", Stage::initialize, 2, "\n<!> Error: Out of memory while initializing the network.\n\n"},
      {"ProbeNet", Stage::event, 1, "\n<!> Error: Out of memory while running the events.\n\n"},
      {"ProbeNet", Stage::finish, 1, "\n<!> Error: Out of memory while finishing the run.\n\n"},
  };
  for (const Case& c : cases) {
    const std::string ini = std::string("[General]\nnetwork = ") + c.network + "\n" + kRecorded;
    // What run 1 alone leaves behind.
    TempDir alone;
    Probes::reset();
    Probes::config.times = {1};
    ASSERT_EQ(clitest::runProgram(alone, ini, {"-r", "1"}).exitCode, 0) << c.shown;
    const std::string run1Scalars = readFile(alone.path() + "/zorvin.sca");
    ASSERT_NE(run1Scalars.find("run 1 "), std::string::npos);

    TempDir dir;
    Probes::reset();
    Probes::config.times = {1};
    Probes::config.allocationFailsIn = c.stage;
    Probes::config.allocationFailsAfter = c.passes;
    const ProgramResult r = clitest::runProgram(dir, ini, {"-r", "1,2"});
    EXPECT_EQ(r.exitCode, 1) << c.shown;
    EXPECT_EQ(Probes::config.allocationFailsIn, Stage::none) << c.shown;  // it did fail
    EXPECT_NE(r.out.find("Preparing for Run #2...\n"), std::string::npos) << c.shown;
    EXPECT_NE(r.out.find(c.shown), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("bad_alloc"), std::string::npos) << r.out;
    EXPECT_EQ(r.err.find("bad_alloc"), std::string::npos) << r.err;
    // Run 1's scalar block stands as it would alone; whatever run 2 added
    // is whole lines after it.
    const std::string scalars = readFile(dir.path() + "/zorvin.sca");
    EXPECT_EQ(scalars.substr(0, run1Scalars.size()), run1Scalars) << c.shown;
    EXPECT_TRUE(scalars.empty() || scalars.back() == '\n') << scalars;
    // Both runs are recorded, run 2 with the message as its error.
    const std::vector<std::string> records = clitest::linesOf(readFile(dir.path() + "/zorvin.json"));
    ASSERT_EQ(records.size(), 2u) << c.shown;
    EXPECT_NE(records[0].find("\"completed\""), std::string::npos) << records[0];
    EXPECT_NE(records[1].find("\"error\""), std::string::npos) << records[1];
    EXPECT_NE(records[1].find("Out of memory while "), std::string::npos) << records[1];
  }
}

}  // namespace
