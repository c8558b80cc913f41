// The console program driven in-process on networks of test modules.
#include <gtest/gtest.h>

#include <regex>

#include "tests/cli/ConsoleSupport_helper.h"

namespace {

using clitest::count;
using clitest::Probes;
using clitest::ProgramResult;
using clitest::readFile;
using run::testing::TempDir;

// Fixture for the console tests. gtest builds a new instance for each test, so each test gets its
// own temporary folder. Every run within one test shares that folder and whatever result files it
// holds.
class Console : public ::testing::Test {
 protected:
  void SetUp() override {
    // Module and network types are registered before any run so that the configurations can name
    // ProbeNet, PairNet, BadNet and AskNet.
    clitest::registerConsoleTestTypes();
    // Probes::config and Probes::log are static, so they are cleared here to keep one test's
    // settings and records out of the next. Tests that loop over cases clear them again before
    // each case.
    Probes::reset();
  }
  // Always runs in dir_. A file such as zorvin.sca left by one call is still there for the next
  // call in the same test.
  ProgramResult run(const std::string& ini, const std::vector<std::string>& args = {}, const std::string& input = "") {
    return clitest::runProgram(dir_, ini, args, input);
  }
  // The run numbers of the "Preparing for Run #N..." lines, in order.
  static std::vector<int> runsPrepared(const std::string& out) {
    std::vector<int> runs;
    // Captures only the digits. "Preparing for Run #12..." yields 12. A run that fails before it
    // is prepared, or a program that stops at startup, adds nothing, so the vector can be empty.
    std::regex re("Preparing for Run #(\\d+)\\.\\.\\.");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), re); it != std::sregex_iterator(); ++it) {
      // Element 1 is the first capture group, the run number. Element 0 would be the whole line.
      runs.push_back(std::stoi((*it)[1]));
    }
    return runs;
  }
  TempDir dir_;
};

// Two self-messages at t=1 and t=2 give exactly two event banners, each followed by its
// handleMessage line. finish() then sees t=2, the time of the last event.
TEST_F(Console, NormalRunWritesEveryLineInOrder) {
  Probes::config.times = {1, 2};
  ProgramResult r = run("[General]\nnetwork = ProbeNet\n");
  EXPECT_EQ(r.exitCode, 0);
  const std::string expected =
      "Setting up Console...\n"
      "\nPreparing for Run #1...\n"
      "Setting up network `ProbeNet'...\n"
      "Initializing...\n"
      "init ProbeNet\n"
      "\nRunning simulation...\n"
      "** Event #0  T=       1  ( 1.00s).  (Probe) ProbeNet (id=0)\n"
      "handle ProbeNet t=1\n"
      "** Event #1  T=       2  ( 2.00s).  (Probe) ProbeNet (id=0)\n"
      "handle ProbeNet t=2\n"
      "\n<!> No more events -- simulation ended.\n\n"
      "\nCalling finish() at end of Run #1...\n"
      "finish ProbeNet t=2\n"
      "\nEnd run of zorvinsim\n";
  // The version banner comes before this line, so the exact comparison starts here and the banner
  // is checked on its own below.
  const size_t start = r.out.find("Setting up Console...");
  ASSERT_NE(start, std::string::npos) << r.out;
  EXPECT_EQ(r.out.substr(start), expected);
  // The banner names the program, its version and its licence.
  EXPECT_EQ(r.out.find("zorvinsim " ZORVIN_VERSION), 0u);
  EXPECT_NE(r.out.find("MIT License"), std::string::npos);
}

TEST_F(Console, SimTimeLimitHandlesOnlyEventsBeforeItAndFinishSeesTheNextOne) {
  struct Case {
    std::vector<double> times;
    std::vector<double> handled;
    double finishTime;
  };
  // Limit 10 s. In {9.5, 10.2}, only 9.5 is handled and finish() sees 10.2, the time of the event
  // that was not handled. In {5, 10, 11}, 10 lies exactly on the limit and is dropped. In {10,
  // 12}, 10 is still handled because it is the run's first event.
  const Case cases[] = {
      {{9.5, 10.2}, {9.5}, 10.2},
      {{5, 10, 11}, {5}, 10},  // an event exactly at the limit is not handled
      {{10, 12}, {10}, 12},    // the first event of a run always is
  };
  // Both modes must stop at the same event and show the same stop message.
  for (bool express : {false, true}) {
    for (const Case& c : cases) {
      Probes::reset();
      Probes::config.times = c.times;
      ProgramResult r = run(std::string("[General]\nnetwork = ProbeNet\nsim-time-limit = 10s\n[Console]\n") +
                            "express-mode = " + (express ? "true" : "false") + "\n");
      EXPECT_EQ(r.exitCode, 0);
      EXPECT_EQ(Probes::log.handled, c.handled) << "first event at " << c.times[0] << " express " << express;
      EXPECT_EQ(Probes::log.finishTimes, std::vector<double>{c.finishTime});
      EXPECT_NE(r.out.find("\n<!> Simulation time limit reached -- simulation stopped.\n\n"), std::string::npos);
    }
  }
}

TEST_F(Console, ExpressModeShowsStatusEveryNEventsAndDropsEventOutput) {
  // Events at 0, 1, 2, … up to 6 run before the 7 s limit. The event scheduled at 7 is never
  // handled, and finish() sees t=7.
  Probes::config.times = {0};
  Probes::config.period = 1;
  for (bool perf : {false, true}) {
    ProgramResult r = run(std::string("[General]\nnetwork = ProbeNet\nsim-time-limit = 7s\n"
                                      "[Console]\nexpress-mode = true\nstatus-frequency = 3\n") +
                          "performance-display = " + (perf ? "true" : "false") + "\n");
    EXPECT_EQ(r.exitCode, 0);
    // A status-frequency of 3 over events 0 to 6 shows status at events 0, 3 and 6, which makes
    // three lines.
    EXPECT_EQ(count(r.out, "** Event #"), 3) << r.out;
    if (perf) {
      EXPECT_NE(r.out.find("** Event #0   T=0.0000000  ( 0.00s)    Elapsed: "), std::string::npos) << r.out;
      EXPECT_NE(r.out.find("** Event #3   T=       3  ( 3.00s)    Elapsed: "), std::string::npos);
      EXPECT_NE(r.out.find("** Event #6   T=       6  ( 6.00s)    Elapsed: "), std::string::npos);
      EXPECT_NE(r.out.find("\n     Speed:     ev/sec=0   simsec/sec=0   ev/simsec=0\n"), std::string::npos);
      // The performance display adds one Messages line to each of the three status blocks.
      EXPECT_EQ(count(r.out, "\n     Messages:  created: "), 3);
    } else {
      // Without the performance display, each status is a single line ending in the event rate. No
      // Speed line appears.
      std::regex first(
          "\\*\\* Event #0   T=0\\.0000000  \\( 0\\.00s\\)   Elapsed: 0\\.\\d{3}s \\(0m 00s\\)   ev/sec=0\n");
      EXPECT_TRUE(std::regex_search(r.out, first)) << r.out;
      EXPECT_NE(r.out.find("** Event #6   T=       6  ( 6.00s)   Elapsed: "), std::string::npos);
      EXPECT_EQ(count(r.out, "Speed:"), 0);
    }
    // Output of initialize() and finish() is shown, of handleMessage() not.
    EXPECT_NE(r.out.find("init ProbeNet\n"), std::string::npos);
    EXPECT_EQ(r.out.find("handle"), std::string::npos);
    EXPECT_NE(r.out.find("finish ProbeNet t=7\n"), std::string::npos);
  }
}

TEST_F(Console, FailedRunsAreShownAndTheNextRunIsExecuted) {
  // Sections run in file order. Run 1 fails while building and run 2 names an unknown network. Run
  // 3 inherits ProbeNet from [General] and is the only run that reaches finish().
  Probes::config.times = {1};
  ProgramResult r =
      run("[General]\nnetwork = ProbeNet\n"
          "[Run 1]\nnetwork = BadNet\n"
          "[Run 2]\nnetwork = Nowhere\n"
          "[Run 3]\n");
  // Any failed run makes the exit code 1, even though the last run succeeded.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("\nPreparing for Run #1...\n"
                       "Setting up network `BadNet'...\n"
                       "\n<!> Error: cannot build BadNet.\n\n"
                       "\nPreparing for Run #2...\n"
                       "\n<!> Error: Network `Nowhere' not found, check .ini files.\n\n"
                       "\nPreparing for Run #3...\n"
                       "Setting up network `ProbeNet'...\n"
                       "Initializing...\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(count(r.out, "Calling finish()"), 1);
  // BadNet's Probe was created but never initialised, so only run 3's Probe records a finish time.
  EXPECT_EQ(Probes::log.finishTimes.size(), 1u);
  // The half-built network of run 1 is removed without a listing.
  EXPECT_EQ(r.out.find("undisposed"), std::string::npos);
}

TEST_F(Console, ModelErrorEndsTheRunWithoutFinish) {
  Probes::config.times = {1, 2, 3};
  // The error hits event 1 in both runs, since [Run 2] inherits the settings. A model error skips
  // finish() but still lets the next run start.
  Probes::config.failAtEvent = 1;
  ProgramResult r = run("[General]\nnetwork = ProbeNet\n[Run 2]\n", {"-r", "1,2"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(count(r.out, "\n<!> Error in module (Probe) ProbeNet: User error: probe failed at event 1.\n\n"), 2)
      << r.out;
  EXPECT_EQ(r.out.find("Calling finish()"), std::string::npos);
  EXPECT_TRUE(Probes::log.finishTimes.empty());
  EXPECT_EQ(runsPrepared(r.out), (std::vector<int>{1, 2}));
}

TEST_F(Console, StopSignalEndsTheRunAfterTheCurrentEventAndStillCallsFinish) {
  Probes::config.times = {0};
  Probes::config.period = 1;
  // Events at 0, 1 and 2 are handled. The signal raised during event 2 stops the loop afterwards.
  // finish() then sees t=3, where the next periodic message was due.
  Probes::config.signalAtEvent = 2;
  ProgramResult r = run("[General]\nnetwork = ProbeNet\n[Console]\nexpress-mode = true\n", {"-r", "1,2"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(Probes::log.handled, (std::vector<double>{0, 1, 2}));
  EXPECT_EQ(Probes::log.finishTimes, std::vector<double>{3});
  EXPECT_NE(r.out.find("\n<!> SIGINT or SIGTERM received, exiting.\n\n\nCalling finish() at end of Run #1...\n"),
            std::string::npos)
      << r.out;
  // Run 2 is never prepared once a stop request has been seen.
  EXPECT_EQ(runsPrepared(r.out), std::vector<int>{1});
  EXPECT_NE(r.out.find("\nEnd run of zorvinsim\n"), std::string::npos);

  // After a failed run, the stop request still ends the loop, with code 1.
  Probes::reset();
  Probes::config.times = {0};
  Probes::config.signalAtEvent = 0;
  // Run 1 fails to build, so no event handles the signal there. Run 2 raises SIGINT at event 0.
  // Run 3 is not prepared, and the earlier failure makes the exit code 1 instead of 2.
  r = run("[General]\nnetwork = ProbeNet\n[Run 1]\nnetwork = BadNet\n", {"-r", "1,2,3"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(runsPrepared(r.out), (std::vector<int>{1, 2}));
}

TEST_F(Console, StopRequestOutsideTheEventLoopEndsTheProgramWithCode2) {
  using clitest::Stage;
  const std::string stopped = "\n<!> SIGINT or SIGTERM received, exiting.\n\n";
  const std::vector<std::string> both = {"PairNet.a", "PairNet.b"};
  struct Case {
    Stage stage;
    std::string output;                    // from "Setting up Console...", exactly
    std::vector<std::string> initialized;  // paths
    size_t finishes;                       // finish() calls
    bool resultsWritten;                   // the scalar block of run 1
  };
  const std::string finished =
      "\nRunning simulation...\n"
      "** Event #0  T=       1  ( 1.00s).  (Probe) PairNet.a (id=1)\n"
      "handle PairNet.a t=1\n"
      "** Event #1  T=       1  ( 1.00s).  (Probe) PairNet.b (id=2)\n"
      "handle PairNet.b t=1\n"
      "\n<!> No more events -- simulation ended.\n\n"
      "\nCalling finish() at end of Run #1...\n"
      "finish PairNet.a t=1\nfinish PairNet.b t=1\n";
  // Shared pieces of the expected output. Depending on the stage, the signal lands before, inside
  // or after these parts.
  const std::string init = "Initializing...\ninit PairNet.a\n";
  const std::string preparing = "Setting up Console...\n\nPreparing for Run #1...\nSetting up network `PairNet'...\n";
  const std::string end = "\nEnd run of zorvinsim\n";
  const Case cases[] = {
      {Stage::startUp, "Setting up Console...\n" + stopped + end, {}, 0, false},
      {Stage::build, preparing + stopped + end, {}, 0, false},
      // b is never initialised, and finish() is not called on half a run.
      {Stage::initialize, preparing + init + stopped + end, {"PairNet.a"}, 0, true},
      // finish() completes and writes the results; no further run starts.
      {Stage::finish, preparing + init + "init PairNet.b\n" + finished + end, both, 2, true},
      {Stage::deletion, preparing + init + "init PairNet.b\n" + finished + end, both, 2, true},
  };
  for (const Case& c : cases) {
    // Used only to label failures with the stage number.
    const int stage = static_cast<int>(c.stage);
    Probes::reset();
    // zorvin.sca lives in the shared dir_. It is removed before each case so that resultsWritten
    // reflects only this case's run.
    std::remove((dir_.path() + "/zorvin.sca").c_str());
    Probes::config.times = {1};
    Probes::config.signalIn = c.stage;
    // Two runs are listed. Every case shows output for run 1 only, because the stop request ends
    // the program.
    ProgramResult r = run("[General]\nnetwork = PairNet\n", {"-r", "1,2"});
    EXPECT_EQ(r.exitCode, 2) << stage;
    const size_t start = r.out.find("Setting up Console...");
    ASSERT_NE(start, std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(start), c.output) << stage;
    EXPECT_EQ(Probes::log.initialized, c.initialized) << stage;
    EXPECT_EQ(Probes::log.finishTimes.size(), c.finishes) << stage;
    // find(block) == 0 means the file starts with run 1's record, written from the scalar recorded
    // in initialize().
    const std::string block = "run 1 \"PairNet\"\nscalar \"PairNet.a\" \t\"initialized\" \t1\n";
    EXPECT_EQ(readFile(dir_.path() + "/zorvin.sca").find(block) == 0, c.resultsWritten) << stage;
  }
}

TEST_F(Console, ResultFilesThatAreOneFileAreRefusedBeforeAnyResultIsLost) {
  // The file is rewritten with this content before every case. A refused case must leave it
  // untouched.
  const std::string history = "run 1 \"ProbeNet\"\nscalar \"ProbeNet\" \t\"initialized\" \t1\n";
  const std::string sca = dir_.path() + "/zorvin.sca";
  struct Case {
    std::string ini;
    std::string runs;
    int exitCode;
    std::string message;  // "" when the runs go ahead
  };
  const Case cases[] = {
      // At run start, before the old vector and snapshot files are deleted.
      {"[Run 1]\nsnapshot-file = zorvin.sca\n", "1", 1,
       "Error: output-scalar-file and snapshot-file name the same file `" + sca + "'."},
      {"[Run 1]\noutput-vector-file = zorvin.sca\n", "1", 1,
       "Error: output-vector-file and output-scalar-file name the same file `" + sca + "'."},
      // At set-up, before the console output file is truncated, for any
      // listed run.
      {"[Console]\noutput-file = zorvin.sca\n", "1", 1,
       "Error: output-scalar-file and output-file name the same file `" + sca + "'."},
      {"[Console]\noutput-file = zorvin.sca\n[Run 3]\noutput-scalar-file = run3.sca\n", "3", 0, ""},
      {"[Console]\noutput-file = run3.sca\n[Run 3]\noutput-scalar-file = run3.sca\n", "1-5", 1,
       "Error: output-scalar-file and output-file name the same file `" + dir_.path() + "/run3.sca'."},
      // Several outputs into one device are fine.
      {"[Run 1]\noutput-vector-file = /dev/null\nsnapshot-file = /dev/null\n[Console]\noutput-file = /dev/null\n", "1",
       0, ""},
  };
  for (const Case& c : cases) {
    Probes::reset();
    Probes::config.times = {1};
    // Restores the history before each case. Otherwise an accepted case would leave its own output
    // behind for the next comparison.
    dir_.write("zorvin.sca", history);
    ProgramResult r = run("[General]\nnetwork = ProbeNet\n" + c.ini, {"-r", c.runs});
    EXPECT_EQ(r.exitCode, c.exitCode) << c.ini << r.out;
    if (c.message.empty()) {
      EXPECT_EQ(r.out.find("<!> Error"), std::string::npos) << c.ini << r.out;
    } else {
      EXPECT_NE(r.out.find("\n<!> " + c.message + "\n\n"), std::string::npos) << c.ini << r.out;
      EXPECT_EQ(readFile(sca), history) << c.ini;
      // No Probe was initialised, which shows that the refusal comes before any network is built.
      EXPECT_TRUE(Probes::log.initialized.empty()) << c.ini;
    }
  }
}

TEST_F(Console, EndSimulationIsAStopReasonOfTheModule) {
  Probes::config.times = {1, 2, 3};
  // endSimulation() counts as a normal stop. The exit code stays 0 and finish() is still called.
  Probes::config.endAtEvent = 1;
  ProgramResult r = run("[General]\nnetwork = ProbeNet\n");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("\n<!> Module (Probe) ProbeNet: Simulation stopped with endSimulation().\n\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(Probes::log.finishTimes.size(), 1u);
}

TEST_F(Console, ModuleOutputFollowsModuleMessagesAndPerModuleFlags) {
  Probes::config.times = {1};
  {
    // Switching off b's module output hides b's event banners and its init and handle lines. b's
    // finish() output still appears.
    ProgramResult r = run("[General]\nnetwork = PairNet\n[Console]\nPairNet.b.module-output = false\n");
    EXPECT_NE(r.out.find("(Probe) PairNet.a (id=1)\nhandle PairNet.a t=1\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("(Probe) PairNet.b"), std::string::npos);
    EXPECT_EQ(r.out.find("handle PairNet.b"), std::string::npos);
    EXPECT_EQ(r.out.find("init PairNet.b"), std::string::npos);
    EXPECT_NE(r.out.find("finish PairNet.b t=1\n"), std::string::npos);
  }
  {
    // module-messages=false removes module output from initialize() and handleMessage(). Event
    // banners stay, and finish() output is still shown.
    ProgramResult r = run("[General]\nnetwork = PairNet\n[Console]\nmodule-messages = false\n");
    EXPECT_EQ(count(r.out, "** Event #"), 2);
    EXPECT_EQ(r.out.find("handle"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("init"), std::string::npos);
    EXPECT_EQ(count(r.out, "finish PairNet."), 2);
  }
}

TEST_F(Console, UnterminatedModuleOutputLineIsCompletedAfterEachEvent) {
  Probes::config.times = {1, 2};
  // handleMessage writes without a line end. The console must add one before the next banner, or
  // before the end message.
  Probes::config.openLine = true;
  ProgramResult r = run("[General]\nnetwork = ProbeNet\n");
  EXPECT_NE(r.out.find("handle ProbeNet t=1\n** Event #1  T="), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("handle ProbeNet t=2\n\n<!> No more events"), std::string::npos);
}

TEST_F(Console, MessageTraceAndBannerDetails) {
  Probes::config.times = {1};
  ProgramResult r =
      run("[General]\nnetwork = ProbeNet\n"
          "[Console]\nmessage-trace = true\nevent-banner-details = true\n");
  EXPECT_EQ(r.exitCode, 0);
  // The SENT line comes from scheduling in initialize(), before "Running simulation". (.|\n)*
  // spans the lines in between. "in FES: 0" holds because the only message is being delivered.
  std::regex traced(
      "SENT:   \\(Message\\)tick [^\n]*\n"
      "(.|\n)*Running simulation...\n"
      "\\*\\* Event #0  T=[^\n]*\n"
      "   Elapsed: 0\\.\\d{3}s \\(0m 00s\\)   Messages: created: 1  present: 1  in FES: 0\n"
      "DELIVD: \\(Message\\)tick [^\n]*\n"
      "handle ProbeNet t=1\n");
  EXPECT_TRUE(std::regex_search(r.out, traced)) << r.out;
}

TEST_F(Console, RunListSources) {
  struct Case {
    const char* ini;
    std::vector<std::string> args;
    std::vector<int> runs;
  };
  const Case cases[] = {
      {"[Run 2]\n[Run 1]\n", {}, {2, 1}},
      {"", {}, {1}},
      {"[Console]\nruns-to-execute = 3,1\n[Run 1]\n", {}, {3, 1}},
      {"[Console]\nruns-to-execute = 3\n", {"-r", "5-3,1-2"}, {5, 1, 2}},
  };
  for (const Case& c : cases) {
    ProgramResult r = run(std::string("[General]\nnetwork = ProbeNet\n") + c.ini, c.args);
    EXPECT_EQ(r.exitCode, 0) << c.ini;
    EXPECT_EQ(runsPrepared(r.out), c.runs) << c.ini;
  }
}

TEST_F(Console, MalformedRunListRunsNothing) {
  // A space before the comma, and a non-number, are both refused. The whole list is rejected and
  // no run starts.
  for (const char* list : {"1 ,2", "x"}) {
    ProgramResult r = run("[General]\nnetwork = ProbeNet\n", {"-r", list});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find(std::string("\n<!> Error parsing list of runs to execute: `") + list + "'\n\n"),
              std::string::npos)
        << r.out;
    EXPECT_TRUE(runsPrepared(r.out).empty());
  }
}

TEST_F(Console, HelpListsOptionsAndComponentsAndRunsNothing) {
  ProgramResult r = run("[General]\nnetwork = ProbeNet\n", {"-H"});
  // Help counts as not running the simulation, so the exit code is 1.
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("Setting up Console...\n\nCommand line options:\n  -h            Print this help and exit.\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("                run number ranges, for example 1,2,5-10.\n\n"
                       "The following components are available:\n  networks:\n"),
            std::string::npos);
  // Networks and module types are listed in registration order. No channel type is registered, so
  // that heading is absent.
  EXPECT_NE(r.out.find("    ProbeNet\n    PairNet\n    BadNet\n    AskNet\n\n"
                       "  module types:\n    Probe\n    ProbePair\n    Asker\n"),
            std::string::npos);
  EXPECT_EQ(r.out.find("channel types"), std::string::npos);
  EXPECT_TRUE(runsPrepared(r.out).empty());
  // 22 characters: a line end, the 20 characters of "End run of zorvinsim", and a line end.
  EXPECT_EQ(r.out.substr(r.out.size() - 22), "\nEnd run of zorvinsim\n");
}

TEST_F(Console, OutputFileTakesTheRunOutput) {
  Probes::config.times = {1};
  ProgramResult r = run("[General]\nnetwork = ProbeNet\n[Console]\noutput-file = console.out\n");
  EXPECT_EQ(r.exitCode, 0);
  const std::string file = dir_.path() + "/console.out";
  // Standard output keeps the set-up lines, the redirect notice and the closing line. Everything
  // from "Preparing" on goes to the file.
  EXPECT_NE(r.out.find("Setting up Console...\nConsole: redirecting output to file `" + file + "'...\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("Preparing"), std::string::npos);
  EXPECT_NE(r.out.find("\nEnd run of zorvinsim\n"), std::string::npos);
  std::ifstream in(file);
  std::string redirected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The redirected file starts with the first run's preparation line.
  EXPECT_EQ(redirected.find("\nPreparing for Run #1...\n"), 0u) << redirected;
  EXPECT_NE(redirected.find("handle ProbeNet t=1\n"), std::string::npos);
  EXPECT_NE(redirected.find("Calling finish() at end of Run #1...\nfinish ProbeNet t=1\n"), std::string::npos);
}

TEST_F(Console, OutputFileThatCannotBeOpenedMakesTheConsoleUnusable) {
  // The path is resolved inside dir_. Its folders do not exist, so opening fails before any run.
  ProgramResult r = run("[General]\nnetwork = ProbeNet\n[Console]\noutput-file = no/such/dir/console.out\n");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("\n<!> Error: Cannot open output file `" + dir_.path() + "/no/such/dir/console.out'.\n\n"),
            std::string::npos)
      << r.out;
  EXPECT_TRUE(runsPrepared(r.out).empty());
}

TEST_F(Console, StartupFailures) {
  struct Case {
    std::vector<std::string> args;
    std::string shown;
  };
  const Case cases[] = {
      {{"-f", dir_.path() + "/missing.ini"},
       "\n<!> Error during startup: Cannot open ini file `" + dir_.path() + "/missing.ini'\n\n"},
      {{"-u", "Graphical"},
       "\nUser interface 'Graphical' not found (not linked in or loaded dynamically).\n"
       "Available ones are:\n  Console : command-line user interface\n"
       "  Browser : interactive runs, watched and driven in a web browser\n"
       "\n<!> Error during startup: Could not start user interface 'Graphical'\n\n"},
      {{"-l", dir_.path() + "/nolib"},
       "\n<!> Error during startup: Cannot load library '" + dir_.path() + "/nolib.so': "},
  };
  for (const Case& c : cases) {
    ProgramResult r = run("[General]\nnetwork = ProbeNet\n", c.args);
    EXPECT_EQ(r.exitCode, 1) << c.args[0];
    EXPECT_NE(r.out.find(c.shown), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Setting up Console"), std::string::npos);
    EXPECT_NE(r.out.find("\nEnd run of zorvinsim\n"), std::string::npos);
  }
}

TEST_F(Console, ParameterPromptReadsStandardInput) {
  // "7" answers the prompt. The prompt shows the default and leaves the cursor on the same line,
  // so "Initializing..." follows directly.
  ProgramResult r = run("[General]\nnetwork = AskNet\n", {}, "7\n");
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("Setting up network `AskNet'...\nEnter parameter `AskNet.x':(default: 0) Initializing...\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(Probes::log.asked, 7);

  // Asked again in every run; the escape character cancels the run.
  r = run("[General]\nnetwork = AskNet\n", {"-r", "1,2"}, "\x1b\n3\n");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("\n<!> Error in module (Asker) AskNet: Simulation cancelled.\n\n"), std::string::npos) << r.out;
  EXPECT_EQ(Probes::log.asked, 3);

  // An answer counts up to its 511th character; the rest of its line is
  // dropped rather than taken as the next answer, and the last answer needs
  // no line end.
  r = run("[General]\nnetwork = AskNet\n", {"-r", "1,2"}, "4" + std::string(510, ' ') + "99\n6");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(Probes::log.asked, 6);
  EXPECT_EQ(count(r.out, "Enter parameter `AskNet.x':"), 2) << r.out;
}

TEST_F(Console, UndisposedObjectsAreListedUnlessCollectedOrSilenced) {
  Probes::config.times = {1};
  // The Probe keeps a message named "leftover". After finish(), the deletion step lists it unless
  // garbage collection takes it or listing is switched off.
  Probes::config.leaveUndisposed = true;
  struct Case {
    const char* keys;
    bool listed;
  };
  for (const Case& c :
       {Case{"", true}, Case{"perform-gc = true\n", false}, Case{"print-undisposed = false\n", false}}) {
    ProgramResult r = run(std::string("[General]\nnetwork = ProbeNet\n") + c.keys);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out.find("\nfinish ProbeNet t=1\nundisposed: (Message) ProbeNet.leftover\n") != std::string::npos,
              c.listed)
        << r.out;
  }
}

TEST_F(Console, ObsoleteRunKeysAreWarnedAtEveryRunStart) {
  // Two runs are listed, so the obsolete key is warned twice, once at each run start.
  ProgramResult r = run("[General]\nnetwork = ProbeNet\n[Console]\ndisplay-update = 10\n", {"-r", "1,2"});
  EXPECT_EQ(count(r.out,
                  "\n<!> Warning: ini file entry display-update= is obsolete, use status-frequency= instead!\n\n"),
            2);
}

}  // namespace
