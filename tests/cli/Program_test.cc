// The built program, run as a separate process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/run/config/ConfigTest_helper.h"

namespace {

using run::testing::TempDir;

const char* const kProgram = ZORVIN_BINARY_DIR "/zorvinsim";

// How a child starts besides its directory and arguments.
struct ChildSetup {
  bool inputPipe = false;   // standard input: a pipe the test holds open (else inherited)
  rlim_t addressSpace = 0;  // a limit on its memory in bytes, 0 for none
};

// The program running in `dir` with standard output and error on a pipe.
class Child {
 public:
  Child(const std::string& dir, const std::vector<std::string>& args, const ChildSetup& setup = ChildSetup()) {
    int fds[2];
    int in[2] = {-1, -1};
    if (pipe(fds) != 0 || (setup.inputPipe && pipe(in) != 0)) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], 1);
      dup2(fds[1], 2);
      close(fds[0]);
      close(fds[1]);
      if (setup.inputPipe) {
        dup2(in[0], 0);
        close(in[0]);
        close(in[1]);
      }
      const rlimit memory{setup.addressSpace, setup.addressSpace};
      if (setup.addressSpace != 0 && setrlimit(RLIMIT_AS, &memory) != 0) _exit(125);
      if (chdir(dir.c_str()) != 0) _exit(126);
      std::vector<char*> argv{const_cast<char*>(kProgram)};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(kProgram, argv.data());
      _exit(127);
    }
    close(fds[1]);
    fd_ = fds[0];
    if (setup.inputPipe) {
      close(in[0]);
      input_ = in[1];
    }
  }
  ~Child() {
    if (fd_ >= 0) close(fd_);
    closeInput();
  }
  void closeInput() {
    if (input_ >= 0) close(input_);
    input_ = -1;
  }
  // Reads until the output ends; false when it has not ended within
  // `bound` (a guard against a child that waits for ever, not a measure).
  bool readToEnd(std::chrono::milliseconds bound) {
    using std::chrono::duration_cast, std::chrono::milliseconds, std::chrono::steady_clock;
    const auto deadline = steady_clock::now() + bound;
    pollfd p{fd_, POLLIN, 0};
    for (;;) {
      const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
      if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) return false;
      if (!readSome()) return true;
    }
  }
  // Reads until `marker` has appeared (or the output ends); true if it did.
  bool readUntil(const std::string& marker) {
    while (out_.find(marker) == std::string::npos) {
      if (!readSome()) return false;
    }
    return true;
  }
  // Reads the rest of the output and returns the exit code.
  int finish() {
    while (readSome()) {
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void signal(int sig) { kill(pid_, sig); }
  const std::string& out() const { return out_; }

 private:
  bool readSome() {
    char buf[4096];
    ssize_t n = read(fd_, buf, sizeof buf);
    if (n <= 0) return false;
    out_.append(buf, static_cast<size_t>(n));
    return true;
  }
  pid_t pid_;
  int fd_ = -1;
  int input_ = -1;
  std::string out_;
};

const char* const kSmallNet =
    "[General]\nnetwork = ZorvinNet\n"
    "[Console]\nexpress-mode = true\n"
    "[Parameters]\n"
    "ZorvinNet.numNodes = 5\nZorvinNet.pError = 0.01\n"
    "ZorvinNet.pos.min_px = 0\nZorvinNet.pos.min_py = 0\nZorvinNet.pos.max_px = 100\nZorvinNet.pos.max_py = "
    "100\n";

// Waits `d` without giving the processor away, so that the point where a
// signal lands follows `d` closely (a sleep would round it up to the
// scheduler's tick).  It places a signal; it synchronises nothing.
void spinFor(std::chrono::microseconds d) {
  const auto until = std::chrono::steady_clock::now() + d;
  while (std::chrono::steady_clock::now() < until) {
  }
}

TEST(CliProgram, HelpListsTheModelsComponents) {
  TempDir dir;
  dir.write("zorvin.ini", kSmallNet);
  Child p(dir.path(), {"-h"});
  EXPECT_EQ(p.finish(), 1);
  EXPECT_EQ(p.out().find("zorvinsim " ZORVIN_VERSION), 0u) << p.out();
  EXPECT_NE(p.out().find("  networks:\n    ZorvinNet\n\n  module types:\n"), std::string::npos);
  for (const char* type : {"Network", "Node", "Stream", "MAC", "Radio", "Air", "Position", "Observer"}) {
    EXPECT_NE(p.out().find(std::string("\n    ") + type + "\n"), std::string::npos) << type;
  }
  EXPECT_EQ(p.out().find("Preparing"), std::string::npos);
}

TEST(CliProgram, MissingConfigurationFailsStartUp) {
  TempDir dir;
  Child p(dir.path(), {});
  EXPECT_EQ(p.finish(), 1);
  EXPECT_NE(p.out().find("\n<!> Error during startup: Cannot open ini file `zorvin.ini'\n\n\nEnd run of zorvinsim\n"),
            std::string::npos)
      << p.out();
}

TEST(CliProgram, SignalEndsALongRunAndFinishIsStillCalled) {
  TempDir dir;
  dir.write("zorvin.ini", std::string(kSmallNet) + "status-frequency = 1000\n[Run 2]\n");
  Child p(dir.path(), {"-r", "1,2"});
  // The status line of event #0 is written inside the event loop, after the
  // stop request was cleared: a signal from now on ends the run.
  ASSERT_TRUE(p.readUntil("** Event #0 ")) << p.out();
  p.signal(SIGTERM);
  EXPECT_EQ(p.finish(), 2);
  EXPECT_NE(p.out().find("\n<!> SIGINT or SIGTERM received, exiting.\n\n\nCalling finish() at end of Run #1...\n"),
            std::string::npos)
      << p.out();
  EXPECT_NE(p.out().find("duration (s): "), std::string::npos);  // the observer's finish()
  EXPECT_EQ(p.out().find("Preparing for Run #2"), std::string::npos);
  EXPECT_NE(p.out().find("\nEnd run of zorvinsim\n"), std::string::npos);
}

TEST(CliProgram, StopWhileTheConfigurationIsReadRunsNothing) {
  TempDir dir;
  const std::string ini = dir.path() + "/zorvin.ini";
  ASSERT_EQ(mkfifo(ini.c_str(), 0600), 0);
  Child p(dir.path(), {});
  // Opening the pipe waits until the program opens it to read its
  // configuration: from then on it must hear a stop request.
  const int fd = open(ini.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  p.signal(SIGTERM);
  const std::string text = kSmallNet;
  EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
  EXPECT_EQ(p.finish(), 2) << p.out();
  EXPECT_NE(p.out().find("Setting up Console...\n\n<!> SIGINT or SIGTERM received, exiting.\n\n"
                         "\nEnd run of zorvinsim\n"),
            std::string::npos)
      << p.out();
  EXPECT_EQ(p.out().find("Preparing"), std::string::npos);
}

// A stop request ends a parameter prompt however it lands: while the run is
// set up, just before the prompt waits (between its last look at the request
// and the wait) or during the wait.  Each try sends SIGINT at another point:
// a varied number of microseconds after the program has said it sets up
// (its signal handlers are in place by then) or after it has shown the
// prompt.  A lost request leaves the program waiting for an answer that
// never comes; a second is far more than a program that heard it needs to
// end.
TEST(CliProgram, StopEndsAParameterPromptWithoutWaitingForTheAnswer) {
  TempDir dir;
  std::string ini = kSmallNet;
  ini.erase(ini.find("ZorvinNet.numNodes = 5\n"), 23);
  dir.write("zorvin.ini", ini);
  const std::string prompt = "Enter parameter `ZorvinNet.numNodes':";
  ChildSetup setup;
  setup.inputPipe = true;
  for (int i = 0; i < 300; ++i) {
    Child p(dir.path(), {}, setup);
    // Delays that do not repeat in step with the tries: up to 4 ms from the
    // set-up (across the way to the prompt), up to 0.5 ms from the prompt.
    const bool fromPrompt = i % 2 == 1;
    ASSERT_TRUE(p.readUntil(fromPrompt ? prompt : "Setting up Console...\n")) << p.out();
    spinFor(std::chrono::microseconds((i * 7919) % (fromPrompt ? 500 : 4000)));
    p.signal(SIGINT);
    const bool ended = p.readToEnd(std::chrono::seconds(1));
    p.closeInput();  // lets a program that still waits for the answer end
    ASSERT_TRUE(ended) << "try " << i << ": still waiting for input after the stop request\n" << p.out();
    ASSERT_EQ(p.finish(), 2) << "try " << i << "\n" << p.out();
    ASSERT_NE(p.out().find("\n<!> SIGINT or SIGTERM received, exiting.\n\n"), std::string::npos) << p.out();
    ASSERT_EQ(p.out().find("Initializing"), std::string::npos) << p.out();
  }
}

TEST(CliProgram, NetworkTooLargeForMemoryIsRefusedWithItsSizeAndTheLimit) {
  std::string ini = kSmallNet;
  ini.replace(ini.find("numNodes = 5"), 12, "numNodes = 1e7");
  // In the file, and on the command line over a good value.
  for (const auto& [text, args] :
       {std::pair<std::string, std::vector<std::string>>{ini, {}}, {kSmallNet, {"--ZorvinNet.numNodes=10000000"}}}) {
    TempDir dir;
    dir.write("zorvin.ini", text);
    ChildSetup setup;
    setup.addressSpace = rlim_t{256} << 20;
    Child p(dir.path(), args, setup);
    EXPECT_EQ(p.finish(), 1) << p.out();
    // 256 MiB at 3072 bytes a node, checked before the first node is made.
    EXPECT_NE(p.out().find("\n<!> Error in module (Network) ZorvinNet: Configuration error: "
                           "ZorvinNet.numNodes=10000000: at most 87381 nodes fit in the 256 MiB of memory this "
                           "process may use.\n\n"),
              std::string::npos)
        << p.out();
  }
}

// Memory that runs out for real, under a size that the check lets pass:
// the run fails with what was under way named, the program ends by itself
// with exit code 1, and the scalars of the run before are as it wrote them.
TEST(CliProgram, MemoryRunningOutFailsTheRunAndKeepsEarlierResults) {
  TempDir dir;
  std::string ini = kSmallNet;
  ini.replace(ini.find("max_px = 100"), 12, "max_px = 100000");
  ini.replace(ini.find("max_py = 100"), 12, "max_py = 100000");
  ini += "[General]\nsim-time-limit = 0.01s\n[Run 2]\nZorvinNet.numNodes = 30000\n";
  dir.write("zorvin.ini", ini);
  {
    Child first(dir.path(), {"-r", "1"});
    ASSERT_EQ(first.finish(), 0) << first.out();
  }
  const std::string run1 = dir.path() + "/run1.sca";
  std::filesystem::rename(dir.path() + "/zorvin.sca", run1);
  ChildSetup setup;
  setup.addressSpace = rlim_t{96} << 20;  // 32768 nodes pass the check
  Child p(dir.path(), {"-r", "1,2"}, setup);
  EXPECT_EQ(p.finish(), 1) << p.out();
  EXPECT_NE(p.out().find("Preparing for Run #2...\n"), std::string::npos) << p.out();
  const size_t message = p.out().find("\n<!> Error", p.out().find("Preparing for Run #2...\n"));
  ASSERT_NE(message, std::string::npos) << p.out();
  EXPECT_NE(p.out().find("Out of memory while ", message), std::string::npos) << p.out().substr(message);
  EXPECT_EQ(p.out().find("bad_alloc"), std::string::npos);
  EXPECT_NE(p.out().find("\nEnd run of zorvinsim\n"), std::string::npos);
  std::ifstream before(run1), after(dir.path() + "/zorvin.sca");
  const std::string run1Text((std::istreambuf_iterator<char>(before)), std::istreambuf_iterator<char>());
  const std::string text((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>());
  ASSERT_NE(run1Text.find("run 1 \"ZorvinNet\""), std::string::npos) << run1Text;
  // A scalar's value may differ between the two runs of run 1 (its
  // duration in wall-clock time): the lines are compared by their names.
  auto names = [](const std::string& t) {
    std::string kept;
    std::istringstream in(t);
    for (std::string line; std::getline(in, line);) kept += line.substr(0, line.rfind('\t')) + "\n";
    return kept;
  };
  EXPECT_EQ(names(text), names(run1Text)) << text;
}

TEST(CliProgram, TheExampleRunsAsShipped) {
  TempDir dir;
  std::filesystem::copy_file(ZORVIN_SOURCE_DIR "/examples/zorvin.ini", dir.path() + "/zorvin.ini");
  Child p(dir.path(), {});
  EXPECT_EQ(p.finish(), 0) << p.out();
  EXPECT_NE(p.out().find("Calling finish() at end of Run #1...\n"), std::string::npos);
  EXPECT_NE(p.out().find("Calling finish() at end of Run #2...\n"), std::string::npos);
  EXPECT_EQ(p.out().find("<!> Error"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "/zorvin.sca"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() + "/zorvin.vec"));
}

}  // namespace
