// The run record of whole runs of the program: what a model run records
// (seeds and stream mappings with the entries that set them, inputs, every
// parameter with a module vector folded, the sections and the entries it
// may read with those it read), one line per run appended across
// invocations, what a run read itself, how each kind of ending is
// recorded, and the record file among the result files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "network/Registration.h"
#include "run/config/FileDigest.h"
#include "tests/cli/ConsoleSupport_helper.h"

namespace {

using clitest::linesOf;
using clitest::Probes;
using clitest::ProgramResult;
using clitest::readFile;
using run::testing::TempDir;

// The innermost JSON object of `line` that holds `needle`, braces balanced
// ("" when absent; no brace inside the record's strings here).
std::string objectWith(const std::string& line, const std::string& needle) {
  const size_t at = line.find(needle);
  if (at == std::string::npos) return "";
  size_t open = at;
  for (int depth = 0; open-- > 0;) {
    if (line[open] == '}') ++depth;
    if (line[open] == '{' && depth-- == 0) break;
  }
  size_t close = open;
  for (int depth = 0; ++close < line.size();) {
    if (line[close] == '{') ++depth;
    if (line[close] == '}' && depth-- == 0) break;
  }
  return line.substr(open, close - open + 1);
}

// The text of the "parameters" array of a record.
std::string parametersOf(const std::string& line) {
  const size_t open = line.find("\"parameters\":[");
  return open == std::string::npos ? "" : line.substr(open, line.find("],\"results\"", open) - open);
}

class RunRecordRun : public ::testing::Test {
 protected:
  void SetUp() override {
    clitest::registerConsoleTestTypes();
    network::registerAll();
    Probes::reset();
  }
  std::vector<std::string> records() const { return linesOf(readFile(dir_.path() + "/runs.json")); }
  TempDir dir_;
};

// Run 1: 4 nodes with its own seed; run 2: 40 nodes, automatic seed, and a
// loss probability drawn by a call whose arguments need all their digits.
// Every MAC's stream is mapped (to itself).
const char* const kModel =
    "[General]\nnetwork = ZorvinNet\nsim-time-limit = 0.05s\noutput-run-record-file = runs.json\n"
    "**.mac.rng-0 = 0\n"
    "[Console]\nexpress-mode = true\n"
    "[Parameters]\nZorvinNet.numNodes = 40\n**.pError = 0.05\n"
    "ZorvinNet.pos.min_px = 0\nZorvinNet.pos.max_px = 600\nZorvinNet.pos.min_py = 0\nZorvinNet.pos.max_py = 600\n"
    "[Run 1]\nZorvinNet.numNodes = 4\nseed-0-mt = 7\n"
    "[Run 2]\nZorvinNet.pError = uniform(0.0123456789, 0.0123456789)\n";

TEST_F(RunRecordRun, AModelRunSaysWhatProducedIt) {
  ProgramResult r = clitest::runProgram(dir_, kModel, {"-r", "1-2"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::vector<std::string> lines = records();
  ASSERT_EQ(lines.size(), 2u) << readFile(dir_.path() + "/runs.json");
  const std::string& one = lines[0];
  const std::string& two = lines[1];
  EXPECT_EQ(one.rfind("{\"format\":1,\"program\":{\"name\":\"zorvinsim\",\"version\":\"" ZORVIN_VERSION
                      "\"},\"run\":1,",
                      0),
            0u);
  EXPECT_NE(two.find(",\"run\":2,\"network\":\"ZorvinNet\","), std::string::npos);
  EXPECT_NE(one.find("\"exit\":{\"status\":\"completed\",\"ended\":\"sim-time-limit\","
                     "\"stop-reason\":\"Simulation time limit reached -- simulation stopped.\"}"),
            std::string::npos);
  const std::string ini = dir_.path() + "/zorvin.ini";
  auto at = [&ini](const std::string& section, const std::string& key, const std::string& value, int line) {
    return "{\"section\":\"" + section + "\",\"key\":\"" + key + "\",\"value\":\"" + value + "\",\"file\":\"" + ini +
           "\",\"line\":" + std::to_string(line);
  };
  // Each stream's seed and the entry that set it, or none: automatic.
  EXPECT_EQ(objectWith(one, "\"stream\":0"),
            "{\"stream\":0,\"seed\":7,\"key\":\"seed-0-mt\",\"entry\":" + at("Run 1", "seed-0-mt", "7", 17) + "}}");
  EXPECT_EQ(objectWith(two, "\"stream\":0"), "{\"stream\":0,\"seed\":2,\"key\":\"seed-0-mt\",\"entry\":null}");
  EXPECT_NE(one.find("\"rng\":{\"class\":\"MersenneTwister\",\"class-entry\":null,\"num-rngs\":1,"
                     "\"num-rngs-entry\":null,"),
            std::string::npos);
  // The mapping of every node's MAC is one line, whatever the number of nodes.
  const std::string mapping = "\"local\":0,\"global\":0,\"entry\":" + at("General", "**.mac.rng-0", "0", 5) + "}}";
  EXPECT_NE(one.find("\"mappings\":[{\"modules\":\"ZorvinNet.node[*].mac\",\"count\":4," + mapping + "]"),
            std::string::npos);
  EXPECT_NE(two.find("\"mappings\":[{\"modules\":\"ZorvinNet.node[*].mac\",\"count\":40," + mapping + "]"),
            std::string::npos);

  // Inputs, and where their values came from: every entry the run may
  // read, and whether it read it.
  EXPECT_EQ(objectWith(one, "\"name\":\"ZorvinNet.numNodes\""),
            "{\"name\":\"ZorvinNet.numNodes\",\"type\":\"long\",\"count\":1,\"value\":4,\"input\":true}");
  EXPECT_EQ(objectWith(one, "\"name\":\"ZorvinNet.pError\""),
            "{\"name\":\"ZorvinNet.pError\",\"type\":\"double\",\"count\":1,\"value\":0.05,\"input\":true}");
  EXPECT_EQ(objectWith(two, "\"name\":\"ZorvinNet.pError\""),
            "{\"name\":\"ZorvinNet.pError\",\"type\":\"function\",\"count\":1,"
            "\"value\":\"uniform(0.0123456789,0.0123456789)\",\"input\":true}");
  EXPECT_EQ(objectWith(one, "\"key\":\"ZorvinNet.numNodes\",\"value\":\"4\""),
            at("Run 1", "ZorvinNet.numNodes", "4", 16) + ",\"read\":true}");
  EXPECT_EQ(objectWith(one, "\"key\":\"ZorvinNet.numNodes\",\"value\":\"40\""),
            at("Parameters", "ZorvinNet.numNodes", "40", 9) + ",\"read\":false}");
  EXPECT_EQ(objectWith(two, "\"key\":\"ZorvinNet.numNodes\""),
            at("Parameters", "ZorvinNet.numNodes", "40", 9) + ",\"read\":true}");
  EXPECT_EQ(objectWith(one, "\"key\":\"**.pError\""), at("Parameters", "**.pError", "0.05", 10) + ",\"read\":true}");
  EXPECT_EQ(objectWith(two, "\"key\":\"**.pError\""), at("Parameters", "**.pError", "0.05", 10) + ",\"read\":false}");
  // Another run's section is listed among the sections, but its entries are
  // not the run's.
  for (const std::string* record : {&one, &two}) {
    EXPECT_NE(record->find("\"sections\":[{\"name\":\"General\",\"file\":\"" + ini +
                           "\",\"line\":1},{\"name\":"
                           "\"Console\",\"file\":\"" +
                           ini + "\",\"line\":6},{\"name\":\"Parameters\",\"file\":\"" + ini +
                           "\",\"line\":8},{\"name\":\"Run 1\",\"file\":\"" + ini +
                           "\",\"line\":15,\"run\":1},"
                           "{\"name\":\"Run 2\",\"file\":\"" +
                           ini + "\",\"line\":18,\"run\":2}],"),
              std::string::npos)
        << *record;
  }
  const std::string ownSeed = "{\"section\":\"Run 1\",\"key\":\"seed-0-mt\",\"value\":\"7\"";
  EXPECT_EQ(clitest::count(one, ownSeed), 2);  // the entry, and the stream's source
  EXPECT_EQ(two.find(ownSeed), std::string::npos);
  EXPECT_EQ(one.find("{\"section\":\"Run 2\""), std::string::npos);
  EXPECT_NE(two.find(at("Run 2", "ZorvinNet.pError", "uniform(0.0123456789, 0.0123456789)", 19) + ",\"read\":true}"),
            std::string::npos);
  const std::string file = objectWith(one, "\"sha256\":");
  EXPECT_EQ(file.rfind("{\"name\":\"" + ini + "\",\"path\":\"" + ini + "\",\"sha256\":\"", 0), 0u) << file;
  EXPECT_EQ(file.size() - file.find("\"sha256\":\"") - 10, 64u + 2) << file;  // 64 hex digits, quote, brace

  // A module vector is one entry, whatever the number of nodes: equal
  // values as one value, the positions described by their range.
  EXPECT_EQ(objectWith(one, "\"name\":\"ZorvinNet.node[*].mac.npriobits\""),
            "{\"name\":\"ZorvinNet.node[*].mac.npriobits\",\"type\":\"long\",\"count\":4,\"value\":5,\"input\":false}");
  EXPECT_EQ(
      objectWith(two, "\"name\":\"ZorvinNet.node[*].mac.npriobits\""),
      "{\"name\":\"ZorvinNet.node[*].mac.npriobits\",\"type\":\"long\",\"count\":40,\"value\":5,\"input\":false}");
  const std::string px = objectWith(two, "\"name\":\"ZorvinNet.node[*].px\"");
  EXPECT_NE(px.find("\"count\":40,\"min\":"), std::string::npos) << px;
  EXPECT_EQ(px.find("\"value\""), std::string::npos) << px;
  EXPECT_EQ(clitest::count(parametersOf(one), "{"), clitest::count(parametersOf(two), "{"));
  EXPECT_EQ(clitest::count(parametersOf(two), "node["), clitest::count(parametersOf(two), "node[*]"));
  EXPECT_NE(one.find("\"results\":{\"files\":{\"output-vector-file\":\""), std::string::npos);
  EXPECT_NE(one.find("\"scalar-block\":true}}"), std::string::npos);
  // Each result file's digest as it stood after the run: the scalar file
  // that both runs append to has run 2's digest now; the snapshot file,
  // never written, none; the record file cannot hold its own.
  const std::string scalars = run::sha256OfFile(dir_.path() + "/zorvin.sca");
  EXPECT_NE(two.find("\"output-scalar-file\":\"" + scalars + "\""), std::string::npos) << two;
  EXPECT_EQ(one.find(scalars), std::string::npos);
  EXPECT_NE(two.find("\"snapshot-file\":null"), std::string::npos) << two;
  const size_t digests = two.find("\"sha256\":{");
  ASSERT_NE(digests, std::string::npos);
  const std::string digestObject = two.substr(digests, two.find('}', digests) - digests);
  EXPECT_EQ(digestObject.find("output-run-record-file"), std::string::npos) << digestObject;

  // Another invocation appends its records after these.
  ASSERT_EQ(clitest::runProgram(dir_, kModel, {"-r", "2"}).exitCode, 0);
  const std::vector<std::string> after = records();
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(after.begin(), after.begin() + 2), lines);
  EXPECT_NE(after[2].find(",\"run\":2,"), std::string::npos);
}

TEST_F(RunRecordRun, OverridesOnTheCommandLineAreTheRecordedSourceOfWhatTheySet) {
  const std::string log = dir_.path() + "/run.elog";
  ProgramResult r = clitest::runProgram(dir_, kModel,
                                        {"--ZorvinNet.numNodes=6", "-r", "1", "--seed-0-mt=11", "--**.numNode=3",
                                         "--sim-time-limit=0.01s", "--record-eventlog=true", "--eventlog-file=" + log});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::vector<std::string> lines = records();
  ASSERT_EQ(lines.size(), 1u);
  const std::string& one = lines[0];
  EXPECT_EQ(objectWith(one, "\"name\":\"ZorvinNet.numNodes\""),
            "{\"name\":\"ZorvinNet.numNodes\",\"type\":\"long\",\"count\":1,\"value\":6,\"input\":true}");
  const std::string seed =
      "{\"section\":\"command line\",\"key\":\"seed-0-mt\",\"value\":\"11\",\"file\":null,"
      "\"line\":null,\"command-line\":6";
  EXPECT_EQ(objectWith(one, "\"stream\":0"),
            "{\"stream\":0,\"seed\":11,\"key\":\"seed-0-mt\",\"entry\":" + seed + "}}");
  // The entries start with the overrides, in the order given, each with its
  // position among the arguments (after the "-f <file>" the helper puts
  // first); the run
  // section's entries they shadow were not read, and draw no warning.
  EXPECT_NE(one.find("\"entries\":[{\"section\":\"command line\",\"key\":\"ZorvinNet.numNodes\",\"value\":\"6\","
                     "\"file\":null,\"line\":null,\"command-line\":3,\"read\":true}," +
                     seed + ",\"read\":true},"),
            std::string::npos)
      << one;
  EXPECT_NE(objectWith(one, "\"key\":\"ZorvinNet.numNodes\",\"value\":\"4\"").find("\"read\":false}"),
            std::string::npos);
  EXPECT_NE(objectWith(one, "\"key\":\"sim-time-limit\",\"value\":\"0.05s\"").find("\"read\":false}"),
            std::string::npos);
  // The event log's configuration shows them first, in their own section.
  EXPECT_EQ(linesOf(readFile(log))[2], "config \"command line\" \"ZorvinNet.numNodes\" \"6\"");
  // The entry of [Parameters] that run 1's own section shadows is warned
  // as it is without overrides.
  EXPECT_EQ(r.err, "command line: warning: --**.numNode= was not used by run 1\n" + dir_.path() +
                       "/zorvin.ini:9: warning: [Parameters] ZorvinNet.numNodes= was not used by run 1\n");
}

TEST_F(RunRecordRun, ARunsReadsAreItsOwnNotThoseOfTheStartUpCheckForOtherRuns) {
  // At start-up the output file is checked against the result files of
  // every run, run 2's event log included; only run 2 reads that key itself.
  Probes::config.times = {1};
  ProgramResult r = clitest::runProgram(dir_,
                                        "[General]\nnetwork = PairNet\nsim-time-limit = 2s\n"
                                        "output-run-record-file = runs.json\neventlog-file = two.elog\n"
                                        "[Console]\noutput-file = out.txt\n"
                                        "[Run 2]\nrecord-eventlog = true\n",
                                        {"-r", "1-2"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::vector<std::string> lines = records();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(objectWith(lines[0], "\"key\":\"eventlog-file\"").find("\"read\":false}"), std::string::npos) << lines[0];
  EXPECT_NE(objectWith(lines[1], "\"key\":\"eventlog-file\"").find("\"read\":true}"), std::string::npos) << lines[1];
  EXPECT_NE(objectWith(lines[0], "\"key\":\"output-file\"").find("\"read\":true}"), std::string::npos) << lines[0];
  // The warnings about unused entries stay as they were: the check's lookup
  // counts as a use for every run.
  EXPECT_EQ(r.err.find("eventlog-file="), std::string::npos) << r.err;
}

TEST_F(RunRecordRun, HowEachRunEnded) {
  struct Case {
    std::string what;
    std::string network;
    std::string limits;
    long signalAtEvent, failAtEvent;
    int exitCode;
    std::string exit;
  };
  const Case cases[] = {
      {"completed", "PairNet", "sim-time-limit = 10s\n", -1, -1, 0,
       "\"exit\":{\"status\":\"completed\",\"ended\":\"sim-time-limit\","
       "\"stop-reason\":\"Simulation time limit reached -- simulation stopped.\"}"},
      // Events without end: only the loop's clock stops the run.
      {"cut short by cpu-time-limit", "PairNet", "cpu-time-limit = 1s\n", -1, -1, 0,
       "\"exit\":{\"status\":\"completed\",\"ended\":\"cpu-time-limit\","
       "\"stop-reason\":\"CPU time limit reached -- simulation stopped.\"}"},
      {"interrupted in the loop", "PairNet", "sim-time-limit = 10s\n", 2, -1, 2,
       "\"exit\":{\"status\":\"interrupted\",\"ended\":\"stopped\","
       "\"stop-reason\":\"SIGINT or SIGTERM received, exiting.\"}"},
      {"failed in the loop", "PairNet", "sim-time-limit = 10s\n", -1, 1, 1,
       "\"exit\":{\"status\":\"error\",\"ended\":\"failed\",\"error\":\"Error in module (Probe) PairNet.b: "},
      {"failed while building", "BadNet", "sim-time-limit = 10s\n", -1, -1, 1,
       "\"exit\":{\"status\":\"error\",\"ended\":\"failed\",\"error\":\"Error: cannot build BadNet.\"}"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    Probes::reset();
    Probes::config.times = {1};
    Probes::config.period = 1;
    Probes::config.signalAtEvent = c.signalAtEvent;
    Probes::config.failAtEvent = c.failAtEvent;
    ProgramResult r = clitest::runProgram(dir, "[General]\nnetwork = " + c.network + "\n" + c.limits +
                                                   "output-run-record-file = r.json\n");
    EXPECT_EQ(r.exitCode, c.exitCode) << c.what << r.out;
    const std::vector<std::string> lines = linesOf(readFile(dir.path() + "/r.json"));
    ASSERT_EQ(lines.size(), 1u) << c.what;
    EXPECT_NE(lines[0].find(c.exit), std::string::npos) << c.what << "\n" << lines[0];
  }
}

TEST_F(RunRecordRun, TheRecordIsOneOfTheResultFilesThatMayNotBeOneFile) {
  Probes::config.times = {1};
  ProgramResult r = clitest::runProgram(dir_,
                                        "[General]\nnetwork = PairNet\nsim-time-limit = 2s\n"
                                        "output-run-record-file = zorvin.sca\n");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("output-scalar-file and output-run-record-file name the same file"), std::string::npos) << r.out;
  EXPECT_EQ(readFile(dir_.path() + "/zorvin.sca"), "");
  EXPECT_TRUE(Probes::log.initialized.empty());  // refused before the run began
}

}  // namespace
