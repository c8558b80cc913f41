/*
 * Checks the scalar results writer. Its lines are collected during a run and appended to the file
 * as one block at endRun, so a file accumulates every run of every invocation and a failed append
 * leaves it unchanged. A run's file comes from output-scalar-file in its run section or [General],
 * relative to the ini file's directory. Without that key it is the ini base name with .sca, in the
 * working directory. Errors are compared as errorOf text. Write failures are forced by limiting
 * file size with RLIMIT_FSIZE in a forked child, so the limit stays out of the test process.
 */
#include "run/results/FileOutputScalarManager.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "tests/run/results/ResultFiles_helper.h"

namespace {

using resultfiles::errorOf;
using resultfiles::loadConfig;
using resultfiles::ScratchDir;
using resultfiles::WorkingDirectory;
using run::FileOutputScalarManager;

TEST(FileOutputScalarManager, RunBlocksAreAppendedAcrossRunsAndInvocations) {
  ScratchDir dir;
  auto config = loadConfig(dir, "zorvin.ini", "[General]\noutput-scalar-file = out.sca\n");
  const std::string block1 =
      "run 1 \"ZorvinNet\"\n"
      "scalar \"ZorvinNet.observer\" \t\"duration (s)\" \t100.000312\n"
      "scalar \"ZorvinNet.observer\" \t\"total transmitted messages: \" \t4711\n"
      "scalar \"ZorvinNet\" \t\"(null)\" \t0.1\n";
  const std::string block2 = "run 2 \"ZorvinNet\"\nscalar \"ZorvinNet.observer\" \t\"collisions: \" \t1e+12\n";
  // Two invocations with fresh managers show that a new manager appends to the existing file
  // instead of replacing it.
  for (int invocation = 1; invocation <= 2; ++invocation) {
    FileOutputScalarManager m(*config, 12);
    m.startRun(1, "ZorvinNet");
    m.recordScalar("ZorvinNet.observer", "duration (s)", 100.000312);
    m.recordScalar("ZorvinNet.observer", "total transmitted messages: ", 4711);
    // A null scalar name is written as (null).
    m.recordScalar("ZorvinNet", nullptr, 0.1);
    m.endRun();
    m.startRun(2, "ZorvinNet");
    // At precision 12, 1e12 is written in exponent form, as 1e+12.
    m.recordScalar("ZorvinNet.observer", "collisions: ", 1e12);
    m.endRun();
    // A run without scalars adds nothing, not even its run line.
    m.startRun(3, "ZorvinNet");
    m.endRun();
  }
  EXPECT_EQ(dir.read("out.sca"), block1 + block2 + block1 + block2);
}

TEST(FileOutputScalarManager, PrecisionIsConfigurable) {
  ScratchDir dir;
  auto config = loadConfig(dir, "zorvin.ini", "[General]\noutput-scalar-file = out.sca\n");
  // Precision 3 rounds 0.123456 to 0.123.
  FileOutputScalarManager m(*config, 3);
  m.startRun(7, "Net");
  m.recordScalar("Net.m", "v", 0.123456);
  m.endRun();
  EXPECT_EQ(dir.read("out.sca"), "run 7 \"Net\"\nscalar \"Net.m\" \t\"v\" \t0.123\n");
}

TEST(FileOutputScalarManager, RunSectionNameIsRelativeToItsIniFileAndDefaultToCwd) {
  ScratchDir dir;
  // Only [Run 2] names a file, so run 1 falls back to zorvin.sca in the working directory and run
  // 2 writes cfg/run2.sca.
  auto config = loadConfig(dir, "cfg/zorvin.ini", "[Run 2]\noutput-scalar-file = run2.sca\n");
  // Writing a file here makes sure work/ exists before it becomes the working directory.
  dir.write("work/.keep", "");
  WorkingDirectory cwd(dir.path("work"));
  FileOutputScalarManager m(*config, 12);
  for (int run = 1; run <= 2; ++run) {
    m.startRun(run, "ZorvinNet");
    m.recordScalar("ZorvinNet.observer", "x", run);
    m.endRun();
  }
  EXPECT_EQ(dir.read("work/zorvin.sca"), "run 1 \"ZorvinNet\"\nscalar \"ZorvinNet.observer\" \t\"x\" \t1\n");
  EXPECT_EQ(dir.read("cfg/run2.sca"), "run 2 \"ZorvinNet\"\nscalar \"ZorvinNet.observer\" \t\"x\" \t2\n");
}

TEST(FileOutputScalarManager, OpenAndWriteFailures) {
  ScratchDir dir;
  auto config = loadConfig(dir, "zorvin.ini",
                           "[Run 1]\noutput-scalar-file = no/such/dir/out.sca\n"
                           "[Run 2]\noutput-scalar-file = /dev/full\n");
  FileOutputScalarManager m(*config, 12);
  m.startRun(1, "ZorvinNet");
  // The open is deferred, so the missing directory shows at the first scalar rather than at
  // startRun.
  EXPECT_EQ(errorOf([&] { m.recordScalar("ZorvinNet.observer", "x", 1); }),
            "Cannot open output file `" + dir.path("no/such/dir/out.sca") + "'");
  // Called outside errorOf, so ending a run whose open failed must not throw.
  m.endRun();
  // The lines wait in memory; the full disk shows when the run's block is
  // appended.
  m.startRun(2, "ZorvinNet");
  m.recordScalar("ZorvinNet.observer", "x", 1);
  EXPECT_EQ(errorOf([&] { m.endRun(); }), "Cannot write output scalar file `/dev/full'");
  // The failed block is not kept for a retry, so a second endRun has nothing to write and reports
  // nothing.
  EXPECT_EQ(errorOf([&] { m.endRun(); }), "<no error>");
}

// Runs `f` in a child process whose files may not grow beyond `limit` bytes
// (SIGXFSZ ignored, so a write past the limit fails as on a full disk) and
// returns the text of the error it raised, "<no error>" when none.
std::string errorUnderFileSizeLimit(rlim_t limit, const std::function<void()>& f) {
  int fds[2];
  // The pipe carries the child's error text back to the parent.
  if (pipe(fds) != 0) return "<pipe failed>";
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    // Soft and hard limits are both lowered, and only inside the child.
    const rlimit rl{limit, limit};
    // With SIGXFSZ ignored, a write past the limit returns an error instead of killing the child.
    signal(SIGXFSZ, SIG_IGN);
    const std::string text = setrlimit(RLIMIT_FSIZE, &rl) != 0 ? "<setrlimit failed>" : errorOf(f);
    const ssize_t written = write(fds[1], text.data(), text.size());
    // _exit leaves the process without running the parent's atexit handlers or flushing inherited
    // stdio buffers. A short write gives status 1, which the parent reports as "<child failed>".
    _exit(written == static_cast<ssize_t>(text.size()) ? 0 : 1);
  }
  // The parent closes its write end so that read sees end of file once the child exits.
  close(fds[1]);
  std::string text;
  char buf[256];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "<child failed>";
}

TEST(FileOutputScalarManager, AnAppendThatFailsLeavesTheFileExactlyAsItWas) {
  ScratchDir dir;
  auto config = loadConfig(dir, "zorvin.ini", "[General]\noutput-scalar-file = out.sca\n");
  const std::string history = "run 1 \"ZorvinNet\"\nscalar \"ZorvinNet.observer\" \t\"collisions: \" \t3\n";
  const std::string block =
      "run 2 \"ZorvinNet\"\n"
      "scalar \"ZorvinNet.observer\" \t\"duration (s)\" \t100.000312\n"
      "scalar \"ZorvinNet.observer\" \t\"collisions: \" \t0\n";
  auto run2 = [&] {
    FileOutputScalarManager m(*config, 12);
    m.startRun(2, "ZorvinNet");
    m.recordScalar("ZorvinNet.observer", "duration (s)", 100.000312);
    m.recordScalar("ZorvinNet.observer", "collisions: ", 0);
    m.endRun();
  };
  const std::string failed = "Cannot write output scalar file `" + dir.path("out.sca") + "'";
  struct Case {
    size_t room;  // bytes the file may still grow by
    std::string error;
    std::string content;
  };
  // Any room short of the whole block, from none up to all but its last newline, must fail and
  // leave exactly the old history. Exactly block.size() bytes of room succeeds.
  const Case cases[] = {
      {0, failed, history},
      {5, failed, history},                 // inside the run line
      {40, failed, history},                // inside a scalar line
      {block.size() - 1, failed, history},  // all but the last line end
      {block.size(), "<no error>", history + block},
  };
  for (const Case& c : cases) {
    // Each case restarts from the history alone, since the successful case appends.
    dir.write("out.sca", history);
    EXPECT_EQ(errorUnderFileSizeLimit(history.size() + c.room, run2), c.error) << c.room;
    EXPECT_EQ(dir.read("out.sca"), c.content) << c.room;
  }
  // The next run appends to a whole file.
  dir.write("out.sca", history);
  EXPECT_EQ(errorUnderFileSizeLimit(history.size() + 10, run2), failed);
  // Run without a limit in this process: it must append to the bare history, so the failed attempt
  // left no partial bytes.
  run2();
  EXPECT_EQ(dir.read("out.sca"), history + block);
}

}  // namespace
