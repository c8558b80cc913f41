// Two runs of one configuration, each in its own process, leave
// byte-identical result files; and every build (optimised or not, with or
// without sanitizers) leaves the same files as the recorded reference run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/cli/console_support_helper.h"
#include "tests/run/ConfigTestSupport.h"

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

// The reference files were recorded once with this configuration.  Any
// change in event order, in the order of random draws or in floating-point
// evaluation shows up here, in every build that runs the test suite.
TEST(Reproducibility, ResultsMatchTheRecordedReferenceRun) {
  TempDir dir;
  dir.write("zorvin.ini", kIni);
  ASSERT_EQ(runIn(dir), 0) << readFile(dir.path() + "/out.txt");
  const std::string golden = ZORVIN_SOURCE_DIR "/tests/cli/golden/";
  EXPECT_TRUE(readFile(dir.path() + "/zorvin.sca") == readFile(golden + "reference.sca"));
  EXPECT_TRUE(readFile(dir.path() + "/zorvin.vec") == readFile(golden + "reference.vec"));
}

}  // namespace
