// Two runs of one configuration, each in its own process, leave
// byte-identical result files; and every build (optimised or not, with or
// without sanitizers) leaves the same files as the recorded reference runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/cli/ConsoleSupport_helper.h"
#include "tests/run/config/ConfigTest_helper.h"

namespace {

using clitest::readFile;
using run::testing::TempDir;

int runIn(const TempDir& dir) {
  const std::string command =
      "cd '" + dir.path() + "' && '" ZORVIN_BINARY_DIR "/zorvinsim' -f zorvin.ini > out.txt 2>&1";
  return std::system(command.c_str());
}

const char* const kIni =
    "[General]\nnetwork = ZorvinNet\nsim-time-limit = 3s\n"
    "[Console]\nexpress-mode = true\n"
    "[Parameters]\n"
    "ZorvinNet.numNodes = 20\nZorvinNet.pError = 0.2\n"
    "ZorvinNet.pos.min_px = 0\nZorvinNet.pos.min_py = 0\nZorvinNet.pos.max_px = 600\nZorvinNet.pos.max_py = 600\n"
    "[Run 1]\n";

// A multi-hop network of ten neighbours per node, with hidden contenders,
// relaxed placement and priority aliasing.  Normal mode without event
// banners prints no wall-clock figure, so its whole console output (the
// neighbourhood reports, the verification lines, the summary) is pinned
// too, by its SHA-256 digest.
const char* const kLargeIni =
    "[General]\nnetwork = ZorvinNet\nsim-time-limit = 0.5s\n"
    "[Console]\nexpress-mode = false\nevent-banners = false\n"
    "[Parameters]\n"
    "ZorvinNet.numNodes = 2000\nZorvinNet.pError = 0.05\n"
    "ZorvinNet.pos.min_px = 0\nZorvinNet.pos.min_py = 0\nZorvinNet.pos.max_px = 4000\nZorvinNet.pos.max_py = 4000\n"
    "[Run 1]\n";

// The same run recording its event log (over a short window, to keep the
// file small): recording changes nothing the run writes, although the
// model is told that the interface is graphical and shows its bubbles.
const char* const kLargeRecordedIni =
    "[General]\nnetwork = ZorvinNet\nsim-time-limit = 0.5s\n"
    "[Console]\nexpress-mode = false\nevent-banners = false\n"
    "[Parameters]\n"
    "ZorvinNet.numNodes = 2000\nZorvinNet.pError = 0.05\n"
    "ZorvinNet.pos.min_px = 0\nZorvinNet.pos.min_py = 0\nZorvinNet.pos.max_px = 4000\nZorvinNet.pos.max_py = 4000\n"
    "[Run 1]\nrecord-eventlog = true\neventlog-recording-intervals = 0.2..0.2002\n";

// The SHA-256 digest of a file, in hex ("" when it cannot be computed).
std::string sha256Of(const std::string& path) {
  TempDir scratch;
  const std::string digest = scratch.path() + "/digest";
  const std::string command = "sha256sum < '" + path + "' | cut -d' ' -f1 > '" + digest + "'";
  if (std::system(command.c_str()) != 0) return std::string();
  return readFile(digest);
}

TEST(Reproducibility, TwoRunsGiveByteIdenticalResultFiles) {
  const char* ini = kIni;
  TempDir first;
  TempDir second;
  first.write("zorvin.ini", ini);
  second.write("zorvin.ini", ini);
  ASSERT_EQ(runIn(first), 0) << readFile(first.path() + "/out.txt");
  ASSERT_EQ(runIn(second), 0) << readFile(second.path() + "/out.txt");

  const std::string sca = readFile(first.path() + "/zorvin.sca");
  const std::string vec = readFile(first.path() + "/zorvin.vec");
  ASSERT_NE(sca.find("\"total tournaments: \""), std::string::npos) << sca;
  ASSERT_NE(vec.find("\"Message transmissions\""), std::string::npos);
  EXPECT_GT(vec.size(), 1000u);  // many tournaments recorded
  EXPECT_TRUE(sca == readFile(second.path() + "/zorvin.sca"));
  EXPECT_TRUE(vec == readFile(second.path() + "/zorvin.vec"));
}

// The reference files were recorded once with these configurations.  Any
// change in event order, in the order of random draws, in placement or
// neighbourhood, or in floating-point evaluation shows up here, in every
// build that runs the test suite.
struct ReferenceRun {
  const char* name;  // stem of the files in tests/cli/golden
  const char* ini;
  bool pinsConsole;         // the console output has a recorded digest
  bool recordsLog = false;  // the run writes an event log
};

const ReferenceRun kReferenceRuns[] = {
    {"reference", kIni, false},
    {"large", kLargeIni, true},
    {"large", kLargeRecordedIni, true, true},
};

TEST(Reproducibility, ResultsMatchTheRecordedReferenceRuns) {
  for (const ReferenceRun& r : kReferenceRuns) {
    SCOPED_TRACE(std::string(r.name) + (r.recordsLog ? ", recording its event log" : ""));
    TempDir dir;
    dir.write("zorvin.ini", r.ini);
    ASSERT_EQ(runIn(dir), 0) << readFile(dir.path() + "/out.txt");
    if (r.recordsLog) {
      EXPECT_GT(readFile(dir.path() + "/zorvin.elog").size(), 100000u);
    }
    const std::string golden = std::string(ZORVIN_SOURCE_DIR "/tests/cli/golden/") + r.name;
    EXPECT_TRUE(readFile(dir.path() + "/zorvin.sca") == readFile(golden + ".sca"));
    EXPECT_TRUE(readFile(dir.path() + "/zorvin.vec") == readFile(golden + ".vec"));
    if (r.pinsConsole) {
      EXPECT_EQ(sha256Of(dir.path() + "/out.txt"), readFile(golden + ".out.sha256"));
    }
  }
}

}  // namespace
