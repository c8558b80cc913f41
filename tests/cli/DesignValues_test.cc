// The network's design values as settings: with `design-values = open` an
// entry replaces the value the network assigns, checked before the run
// starts; without it, or with every value at its default, the run writes
// exactly what it wrote before.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "network/Registration.h"
#include "tests/cli/ConsoleSupport_helper.h"

namespace {

using clitest::ProgramResult;
using clitest::readFile;
using run::testing::TempDir;

// Normal mode without event banners prints no wall-clock figure, so the
// whole standard output can be compared.  40 nodes on 80 m x 80 m: several
// hops, and indices 32 apart alias in five bits.
const std::string kBase =
    "[General]\nnetwork = ZorvinNet\nsim-time-limit = 1s\n"
    "[Console]\nexpress-mode = false\nevent-banners = false\n"
    "[Parameters]\n"
    "ZorvinNet.numNodes = 40\nZorvinNet.pError = 0.05\n"
    "ZorvinNet.pos.min_px = 0\nZorvinNet.pos.min_py = 0\nZorvinNet.pos.max_px = 800\nZorvinNet.pos.max_py = 800\n";

struct Outputs {
  ProgramResult result;
  std::string sca;
  std::string vec;
};

// Runs the program in a process of its own (the model writes some lines
// with printf, which only the process's standard output sees), with `ini`
// in a folder of its own; standard output and error are kept apart.
Outputs runProcess(const std::string& ini) {
  TempDir dir;
  dir.write("zorvin.ini", ini);
  const std::string command =
      "cd '" + dir.path() + "' && '" ZORVIN_BINARY_DIR "/zorvinsim' -f zorvin.ini > out.txt 2> err.txt";
  const int status = std::system(command.c_str());
  return Outputs{{status, readFile(dir.path() + "/out.txt"), readFile(dir.path() + "/err.txt")},
                 readFile(dir.path() + "/zorvin.sca"),
                 readFile(dir.path() + "/zorvin.vec")};
}

class DesignValues : public ::testing::Test {
 protected:
  void SetUp() override { network::registerAll(); }
  // Runs kBase with `general` added to [General] and `parameters` to
  // [Parameters], in a folder of its own.
  static Outputs run(const std::string& general, const std::string& parameters) {
    TempDir dir;
    const std::string ini = kBase + parameters + "[General]\n" + general;
    Outputs o{clitest::runProgram(dir, ini), "", ""};
    o.sca = readFile(dir.path() + "/zorvin.sca");
    o.vec = readFile(dir.path() + "/zorvin.vec");
    return o;
  }
};

TEST_F(DesignValues, OpenWithEveryValueAtItsDefaultWritesWhatFixedWrites) {
  const Outputs fixed = runProcess(kBase);
  ASSERT_EQ(fixed.result.exitCode, 0) << fixed.result.out;
  ASSERT_NE(fixed.sca.find("\"total tournaments: \""), std::string::npos) << fixed.sca;
  ASSERT_GT(fixed.vec.size(), 1000u);
  // Aliased priorities: the model's own verification lines are compared too.
  ASSERT_NE(fixed.result.out.find("Prio verification failed"), std::string::npos) << fixed.result.out;
  EXPECT_EQ(fixed.result.err, "");

  const std::string defaults = "**.npriobits = 5\n**.numGen = 1\n**.actTimeDG = 0\n**.dataLen = 128\n";
  const struct {
    const char* why;
    std::string general;
    std::string parameters;
  } cases[] = {
      {"the switch written as fixed", "design-values = fixed\n", ""},
      {"open, no entry", "design-values = open\n", ""},
      {"open, every constant design value at its default", "design-values = open\n", defaults},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const Outputs o = runProcess(kBase + c.parameters + "[General]\n" + c.general);
    EXPECT_EQ(o.result.exitCode, 0);
    EXPECT_TRUE(o.result.out == fixed.result.out);
    EXPECT_TRUE(o.sca == fixed.sca);
    EXPECT_TRUE(o.vec == fixed.vec);
    EXPECT_EQ(o.result.err, "");
  }
}

// The same entry counts only when the switch is open; with `fixed` it is
// reported as unused, with one more line saying what makes it count.
TEST_F(DesignValues, AnEntryCountsOnlyWhenTheSwitchIsOpen) {
  const Outputs fixed = run("", "");
  const Outputs ignored = run("", "**.npriobits = 8\n**.unknown = 1\n");
  EXPECT_TRUE(ignored.sca == fixed.sca);
  EXPECT_TRUE(ignored.result.out == fixed.result.out);
  const std::string hint =
      ": warning: the network fixes this design value; `design-values = open' in [General] makes the entry count\n";
  EXPECT_NE(ignored.result.err.find("[Parameters] **.npriobits= was not used by run 1\n"), std::string::npos)
      << ignored.result.err;
  EXPECT_EQ(clitest::count(ignored.result.err, hint), 1) << ignored.result.err;
  EXPECT_NE(ignored.result.err.find("[Parameters] **.unknown= was not used by run 1\n"), std::string::npos);

  const Outputs eightBits = run("design-values = open\n", "**.npriobits = 8\n");
  EXPECT_EQ(eightBits.result.exitCode, 0) << eightBits.result.out;
  EXPECT_EQ(eightBits.result.err, "");
  EXPECT_FALSE(eightBits.sca == fixed.sca);
}

// Several sources per node, each with a priority of its own drawn once, a
// load of its own and a longer message: the run completes and its record
// says that the design values were open and which ones were configured.
TEST_F(DesignValues, SeveralSourcesWithTheirOwnPrioritiesAreRecorded) {
  TempDir dir;
  const ProgramResult r = clitest::runProgram(
      dir, kBase +
               "**.numGen = 3\n**.stream[*].prio = intuniform(0, 1023)\n**.stream[*].t = exponential(0.2)\n"
               "**.stream[*].dataLen = 160\n**.npriobits = 10\n"
               "[General]\ndesign-values = open\noutput-run-record-file = runs.jsonl\n");
  ASSERT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(r.err, "");
  const std::string record = readFile(dir.path() + "/runs.jsonl");
  EXPECT_NE(record.find("\"design-values\":\"open\""), std::string::npos) << record;
  for (const char* name : {"ZorvinNet.node[*].numGen", "ZorvinNet.node[*].stream[*].prio",
                           "ZorvinNet.node[*].stream[*].dataLen", "ZorvinNet.node[*].npriobits"}) {
    const size_t at = record.find(std::string("\"name\":\"") + name + "\"");
    ASSERT_NE(at, std::string::npos) << name;
    const size_t end = record.find('}', at);
    EXPECT_NE(record.substr(at, end - at).find("\"input\":true"), std::string::npos) << name;
  }
  // A run with the switch off records no such field.
  TempDir off;
  ASSERT_EQ(clitest::runProgram(off, kBase + "[General]\noutput-run-record-file = runs.jsonl\n").exitCode, 0);
  EXPECT_EQ(readFile(off.path() + "/runs.jsonl").find("design-values"), std::string::npos);
}

TEST_F(DesignValues, BadValuesAreRefusedBeforeTheRunStarts) {
  const struct {
    const char* entry;
    const char* shown;
  } cases[] = {
      {"**.npriobits = 0", "node[0].npriobits=0: priority bits are an integer from 1 to 16"},
      {"**.npriobits = 17", "node[0].npriobits=17: priority bits are an integer from 1 to 16"},
      {"**.npriobits = 4.5", "node[0].npriobits=4.5: priority bits are an integer from 1 to 16"},
      {"**.npriobits = uniform(1, 16)", "priority bits are an integer from 1 to 16"},
      {"**.mac.npriobits = 20", "node[0].mac.npriobits=20: priority bits are an integer from 1 to 16"},
      {"**.numGen = 65", "node[0].numGen=65: sources per node are an integer from 0 to 64"},
      {"**.actTimeDG = -1", "node[0].actTimeDG=-1: an activation time is a constant from 0 s on"},
      {"**.dataLen = 70000", "stream[0].dataLen=70000: a message length is an integer from 0 to 65535"},
      {"**.prio = 65535", "stream[0].prio=65535: a priority is an integer from 0 to 65534"},
      {"**.prio = intuniform(65535, 70000)", "stream[0].prio=6"},
      {"**.t = -0.5", "stream[0].t=-0.5: an interval is a constant from 0 s on"},
      {"**.epsilon = 0.5", "mac.epsilon=0.5: a clock skew is from -0.1 to 0.1 per tick"},
      {"**.alfa = 0.01", "air.alfa=0.01: a propagation delay is from 0 to 0.001 s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    TempDir dir;
    const ProgramResult r = clitest::runProgram(dir, kBase + c.entry + "\n[General]\ndesign-values = open\n");
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.out.find(": Configuration error: ZorvinNet."), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.shown), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Running simulation"), std::string::npos) << "no event may run";
  }
  TempDir dir;
  const ProgramResult r = clitest::runProgram(dir, kBase + "[General]\ndesign-values = maybe\n");
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(r.out.find("Configuration error: design-values=maybe: the value is `fixed' or `open'"), std::string::npos)
      << r.out;
}

}  // namespace
