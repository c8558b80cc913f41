// The event log of whole runs of the program: a run of two probes whose
// every record can be counted by hand, the recording intervals at their
// edges, and a run of the model whose log agrees with itself and with the
// console's banners.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "network/Registration.h"
#include "tests/cli/ConsoleSupport_helper.h"

namespace {

using clitest::linesOf;
using clitest::Probes;
using clitest::ProgramResult;
using clitest::readFile;
using run::testing::TempDir;

// The lines from the first `module` line on (the head holds the
// configuration, which the runner extends).
std::vector<std::string> bodyOf(const std::string& log) {
  std::vector<std::string> lines = linesOf(log);
  size_t first = 0;
  while (first < lines.size() && lines[first].rfind("module ", 0) != 0) ++first;
  return std::vector<std::string>(lines.begin() + static_cast<long>(first), lines.end());
}

class EventLog : public ::testing::Test {
 protected:
  void SetUp() override {
    clitest::registerConsoleTestTypes();
    network::registerAll();
    Probes::reset();
  }
  TempDir dir_;
};

// PairNet { a, b }: each probe schedules its tick at 1 s in initialize()
// and again 1 s later at every event; at 3.5 s the run stops.  So the
// events are a, b at 1, 2 and 3 s (six), each with its resend, its display
// string and, since the console says it is graphical while it records, its
// bubble.  Module ids: PairNet 0, a 1, b 2; message ids: a's tick 0, b's 1.
TEST_F(EventLog, EveryRecordOfARunCountedByHand) {
  Probes::config.times = {1};
  Probes::config.period = 1;
  ProgramResult r = clitest::runProgram(dir_,
                                        "[General]\nnetwork = PairNet\nsim-time-limit = 3.5s\n"
                                        "record-eventlog = true\neventlog-file = zorvin.elog\n");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  const std::string log = readFile(dir_.path() + "/zorvin.elog");
  const std::vector<std::string> head = linesOf(log.substr(0, log.find("\nmodule ")));
  ASSERT_GE(head.size(), 5u) << log;
  EXPECT_EQ(std::vector<std::string>(head.begin(), head.begin() + 5),
            (std::vector<std::string>{"elog 2", "run 1 \"PairNet\"", "config \"General\" \"network\" \"PairNet\"",
                                      "config \"General\" \"sim-time-limit\" \"3.5s\"",
                                      "config \"General\" \"record-eventlog\" \"true\""}));
  std::vector<std::string> expected = {
      "module 0 -1 \"PairNet\" \"ProbePair\"",
      "module 1 0 \"PairNet.a\" \"Probe\"",
      "module 2 0 \"PairNet.b\" \"Probe\"",
      "send 0 0 1 1 1 \"tick\"",
      "send 1 0 2 2 1 \"tick\"",
  };
  for (int second = 1; second <= 3; ++second) {
    for (int probe = 0; probe < 2; ++probe) {
      const std::string n = std::to_string(2 * (second - 1) + probe), t = std::to_string(second);
      const std::string id = std::to_string(probe + 1), msg = std::to_string(probe);
      expected.push_back("event " + n + " " + t + " " + id + " " + msg + " 0 " + id + " " + std::to_string(second - 1) +
                         " \"tick\"");
      expected.push_back("display " + id + " \"t=" + t + "\"");
      expected.push_back("bubble " + id + " \"tick at " + t + "\"");
      expected.push_back("send " + msg + " 0 " + id + " " + id + " " + std::to_string(second + 1) + " \"tick\"");
    }
  }
  expected.push_back("end 6 4");
  EXPECT_EQ(bodyOf(log), expected);
}

// The same run recorded over windows whose bounds fall on event times:
// only the events inside, bounds included, with their own lines; the
// set-up and the end always.
TEST_F(EventLog, RecordingIntervalsAtTheirEdges) {
  Probes::config.times = {1};
  Probes::config.period = 1;
  struct Case {
    const char* intervals;
    std::vector<std::string> events;  // "number time"
  } cases[] = {
      {"1..1", {"0 1", "1 1"}},
      {"1.5..3", {"2 2", "3 2", "4 3", "5 3"}},
      {"..0.5, 2.000000001..", {"4 3", "5 3"}},
      {"1..1,3..", {"0 1", "1 1", "4 3", "5 3"}},
      {"3.5..", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.intervals);
    ProgramResult r = clitest::runProgram(dir_, std::string("[General]\nnetwork = PairNet\nsim-time-limit = 3.5s\n"
                                                            "record-eventlog = true\neventlog-file = zorvin.elog\n"
                                                            "eventlog-recording-intervals = ") +
                                                    c.intervals + "\n");
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    std::vector<std::string> events;
    size_t perEvent = 0;
    const std::vector<std::string> body = bodyOf(readFile(dir_.path() + "/zorvin.elog"));
    for (const std::string& line : body) {
      std::istringstream fields(line);
      std::string word, number, time;
      fields >> word >> number >> time;
      if (word == "event") events.push_back(number + " " + time);
      if (!events.empty() && (word == "display" || word == "bubble" || word == "send")) ++perEvent;
    }
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(perEvent, 3 * c.events.size());
    // The tree and the two sends of initialize() lead, the end closes.
    ASSERT_GE(body.size(), 6u);
    EXPECT_EQ(body[4], "send 1 0 2 2 1 \"tick\"");
    EXPECT_EQ(body.back(), "end 6 4");
  }
}

TEST_F(EventLog, ARunThatDoesNotRecordTouchesNoLog) {
  dir_.write("zorvin.elog", "old");
  Probes::config.times = {1};
  ProgramResult r = clitest::runProgram(dir_, "[General]\nnetwork = PairNet\neventlog-file = zorvin.elog\n");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(readFile(dir_.path() + "/zorvin.elog"), "old");
}

TEST_F(EventLog, TheLogIsOneOfTheResultFilesThatMayNotBeOneFile) {
  Probes::config.times = {1};
  ProgramResult r = clitest::runProgram(dir_,
                                        "[General]\nnetwork = PairNet\nrecord-eventlog = true\n"
                                        "eventlog-file = zorvin.vec\n");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("output-vector-file and eventlog-file name the same file"), std::string::npos) << r.out;
}

// A run of the model: every event's message was sent before, to the
// module and for the time of the event; the events are those of the
// console's banners; the placement shows in display strings and data
// arriving in bubbles.
TEST_F(EventLog, AModelRunAgreesWithItselfAndWithTheBanners) {
  ProgramResult r = clitest::runProgram(dir_,
                                        "[General]\nnetwork = ZorvinNet\nsim-time-limit = 0.3s\n"
                                        "record-eventlog = true\neventlog-file = zorvin.elog\n"
                                        "[Console]\nexpress-mode = false\nevent-banners = true\n"
                                        "[Parameters]\nZorvinNet.numNodes = 6\nZorvinNet.pError = 0.05\n"
                                        "ZorvinNet.pos.min_px = 0\nZorvinNet.pos.max_px = 300\n"
                                        "ZorvinNet.pos.min_py = 0\nZorvinNet.pos.max_py = 300\n");
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  std::map<std::string, std::string> pending;  // message id -> "<module> <time>"
  std::map<std::string, std::string> types;    // module id -> type
  std::vector<std::string> banners, events;
  std::regex banner(R"(\*\* Event #(\d+)  T=\s*(\S+) .*\(id=(\d+)\))");
  for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), banner); it != std::sregex_iterator(); ++it)
    banners.push_back((*it)[1].str() + " " + (*it)[3].str());
  size_t displays = 0, bubbles = 0;
  std::string end;
  for (const std::string& line : bodyOf(readFile(dir_.path() + "/zorvin.elog"))) {
    std::istringstream f(line);
    std::string word;
    f >> word;
    if (word == "module") {
      std::string id, parent, path, type;
      f >> id >> parent >> path >> type;
      types[id] = type;
    } else if (word == "send") {
      std::string id, kind, sender, module, time;
      f >> id >> kind >> sender >> module >> time;
      pending[id] = module + " " + time;
    } else if (word == "event") {
      std::string number, time, module, id;
      f >> number >> time >> module >> id;
      ASSERT_EQ(pending.count(id), 1u) << line;
      EXPECT_EQ(pending[id], module + " " + time) << line;
      pending.erase(id);
      events.push_back(number + " " + module);
    } else if (word == "display") {
      ++displays;
    } else if (word == "bubble") {
      ++bubbles;
    } else if (word == "end") {
      end = line;
    }
  }
  ASSERT_GT(events.size(), 100u);
  EXPECT_EQ(events, banners);
  EXPECT_EQ(end.substr(0, end.rfind(' ')), "end " + std::to_string(events.size()));
  EXPECT_EQ(types["0"], "\"Network\"");
  // Each node and part has its fixed display string, each node its place.
  EXPECT_GE(displays, 2u + 6 * 6);
  EXPECT_GT(bubbles, 0u);
}

}  // namespace
