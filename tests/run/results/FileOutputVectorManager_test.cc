/*
 * Checks the vector results writer through registerVector, record and deregisterVector between
 * startRun and endRun. A vector's declaration line is written just before its first value in each
 * file, so declarations follow recording order, not registration order. A vector that records
 * nothing is never declared. Ids come from a counter that keeps growing across the runs of one
 * manager and starts at 0 in a new manager. startRun removes the previous run's file, and a file
 * reappears only once something is recorded. Per-vector enabled and interval settings come from
 * the run's section, then [OutVectors].
 */
#include "run/results/FileOutputVectorManager.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "tests/run/results/ResultFiles_helper.h"

namespace {

using resultfiles::errorOf;
using resultfiles::loadConfig;
using resultfiles::ScratchDir;
using run::FileOutputVectorManager;

const char* const kObserver = "ZorvinNet.observer";

// The three vectors of the observer, named in its order.
struct ObserverVectors {
  // Members are initialized in declaration order: prio, then collisions, then transmissions. In a
  // fresh manager this gives them ids 0, 1 and 2.
  explicit ObserverVectors(FileOutputVectorManager& m)
      : manager(m),
        prio(m.registerVector(kObserver, "prioritization errors", 1)),
        collisions(m.registerVector(kObserver, "collisions", 1)),
        transmissions(m.registerVector(kObserver, "Message transmissions", 1)) {}
  // Deregisters all three so that the manager holds none of them once the helper goes out of
  // scope.
  ~ObserverVectors() {
    manager.deregisterVector(prio);
    manager.deregisterVector(collisions);
    manager.deregisterVector(transmissions);
  }
  // One closed tournament, recorded in the observer's order.
  void tournament(double t, double c, double p, double x) {
    manager.record(collisions, t, c);
    manager.record(prio, t, p);
    manager.record(transmissions, t, x);
  }
  FileOutputVectorManager& manager;
  kit::RegisteredVector* prio;
  kit::RegisteredVector* collisions;
  kit::RegisteredVector* transmissions;
};

TEST(FileOutputVectorManager, LineFormatsByteForByte) {
  ScratchDir dir;
  auto config = loadConfig(dir, "zorvin.ini", "[General]\noutput-vector-file = out.vec\n");
  FileOutputVectorManager m(*config, 12);
  m.startRun(1);
  EXPECT_EQ(m.fileName(), dir.path("out.vec"));
  {
    ObserverVectors obs(m);
    // Two values per record: the declaration ends in 2 and each data line carries two values.
    kit::RegisteredVector* pair = m.registerVector("ZorvinNet.node[0].mac", "pair", 2);
    obs.tournament(0.00213, 0, 0, 1);
    obs.tournament(0.00451, 0, 0, 1);
    // record returns true when the value is kept, and false for a disabled vector or a time
    // outside its interval.
    EXPECT_TRUE(m.record(pair, 100.0003, 0.1, -2.5e-7));
    m.deregisterVector(pair);
  }
  m.endRun();
  // A declaration reads: id, quoted module path, quoted name, values per record, separated by two
  // spaces. A data line reads: id, time, values, separated by tabs.
  EXPECT_EQ(dir.read("out.vec"),
            "vector 1  \"ZorvinNet.observer\"  \"collisions\"  1\n"
            "1\t0.00213\t0\n"
            "vector 0  \"ZorvinNet.observer\"  \"prioritization errors\"  1\n"
            "0\t0.00213\t0\n"
            "vector 2  \"ZorvinNet.observer\"  \"Message transmissions\"  1\n"
            "2\t0.00213\t1\n"
            "1\t0.00451\t0\n"
            "0\t0.00451\t0\n"
            "2\t0.00451\t1\n"
            "vector 3  \"ZorvinNet.node[0].mac\"  \"pair\"  2\n"
            "3\t100.0003\t0.1\t-2.5e-07\n");
}

TEST(FileOutputVectorManager, IdsNeverResetAndEachRunReplacesTheFile) {
  ScratchDir dir;
  auto config = loadConfig(dir, "zorvin.ini", "[General]\noutput-vector-file = out.vec\n");
  {
    FileOutputVectorManager m(*config, 12);
    for (int run = 1; run <= 2; ++run) {
      m.startRun(run);
      ObserverVectors obs(m);
      obs.tournament(run, run, 0, 1);
      m.endRun();
    }
    // Run 1's lines are gone and run 2's ids are 3 to 5, so the file was replaced while the
    // counter kept growing.
    EXPECT_EQ(dir.read("out.vec"),
              "vector 4  \"ZorvinNet.observer\"  \"collisions\"  1\n4\t2\t2\n"
              "vector 3  \"ZorvinNet.observer\"  \"prioritization errors\"  1\n3\t2\t0\n"
              "vector 5  \"ZorvinNet.observer\"  \"Message transmissions\"  1\n5\t2\t1\n");

    // A run that records nothing removes the previous run's file and
    // leaves none.
    m.startRun(3);
    { ObserverVectors obs(m); }
    m.endRun();
    EXPECT_FALSE(dir.exists("out.vec"));
  }
  // The next invocation starts at id 0 again and replaces the old file.
  dir.write("out.vec", "stale\n");
  FileOutputVectorManager next(*config, 12);
  next.startRun(1);
  // startRun of a new manager removes the stale file before anything is recorded.
  EXPECT_FALSE(dir.exists("out.vec"));
  ObserverVectors obs(next);
  obs.tournament(0.5, 0, 0, 0);
  next.endRun();
  EXPECT_EQ(dir.read("out.vec"),
            "vector 1  \"ZorvinNet.observer\"  \"collisions\"  1\n1\t0.5\t0\n"
            "vector 0  \"ZorvinNet.observer\"  \"prioritization errors\"  1\n0\t0.5\t0\n"
            "vector 2  \"ZorvinNet.observer\"  \"Message transmissions\"  1\n2\t0.5\t0\n");
}

// [OutVectors] disables collisions by its full name, and ** gives every vector the inclusive
// interval 10..20. [Run 2] overrides only the interval, to 10.., so collisions stays disabled in
// both runs.
TEST(FileOutputVectorManager, EnabledAndIntervalComeFromRunSectionThenOutVectors) {
  ScratchDir dir;
  auto config = loadConfig(dir, "zorvin.ini",
                           "[General]\n"
                           "output-vector-file = out.vec\n"
                           "[OutVectors]\n"
                           "ZorvinNet.observer.collisions.enabled = false\n"
                           "**.interval = 10..20\n"
                           "[Run 2]\n"
                           "**.interval = 10..\n");
  FileOutputVectorManager m(*config, 12);
  for (int run = 1; run <= 2; ++run) {
    m.startRun(run);
    ObserverVectors obs(m);
    EXPECT_FALSE(m.record(obs.collisions, 15, 1));
    std::string recorded;
    for (double t : {5, 10, 15, 20, 25}) {
      if (m.record(obs.prio, t, 0)) recorded += std::to_string(static_cast<int>(t)) + " ";
    }
    // Run 1 keeps 10, 15 and 20 because both bounds are inclusive; run 2's open end adds 25.
    EXPECT_EQ(recorded, run == 1 ? "10 15 20 " : "10 15 20 25 ") << "run " << run;
    m.endRun();
  }
  // Run 2's file: the disabled vector is absent, the others keep their ids.
  EXPECT_EQ(dir.read("out.vec"),
            "vector 3  \"ZorvinNet.observer\"  \"prioritization errors\"  1\n"
            "3\t10\t0\n3\t15\t0\n3\t20\t0\n3\t25\t0\n");
}

TEST(FileOutputVectorManager, MalformedIntervalFailsTheRegistration) {
  ScratchDir dir;
  auto config = loadConfig(dir, "zorvin.ini", "[OutVectors]\n**.collisions.interval = 10\n");
  FileOutputVectorManager m(*config, 12);
  m.startRun(1);
  // The malformed interval is reported at registration, naming the full key that held it.
  EXPECT_EQ(errorOf([&] { m.registerVector(kObserver, "collisions", 1); }),
            "Error in output vector interval ZorvinNet.observer.collisions.interval=10 -- contains no `..'");
}

TEST(FileOutputVectorManager, PrecisionAppliesToTimeAndValue) {
  ScratchDir dir;
  auto config = loadConfig(dir, "zorvin.ini", "[General]\noutput-vector-file = out.vec\n");
  FileOutputVectorManager m(*config, 3);
  m.startRun(1);
  kit::RegisteredVector* v = m.registerVector(kObserver, "x", 1);
  m.record(v, 12.5, 0.123456);
  m.record(v, 1234.5678, 1e-7);
  m.deregisterVector(v);
  m.endRun();
  // Precision 3 applies to times too: 1234.5678 is written as 1.23e+03, while 12.5 needs no more
  // digits.
  EXPECT_EQ(dir.read("out.vec"), "vector 0  \"ZorvinNet.observer\"  \"x\"  1\n0\t12.5\t0.123\n0\t1.23e+03\t1e-07\n");
}

TEST(FileOutputVectorManager, OpenAndRemoveFailures) {
  ScratchDir dir;
  dir.write("sub/keep", "");
  ASSERT_EQ(mkfifo(dir.path("pipe").c_str(), 0600), 0);
  auto config = loadConfig(dir, "zorvin.ini",
                           "[Run 1]\noutput-vector-file = no/such/dir/out.vec\n"
                           "[Run 2]\noutput-vector-file = sub\n"
                           "[Run 3]\noutput-vector-file = pipe\n");
  FileOutputVectorManager m(*config, 12);
  m.startRun(1);
  kit::RegisteredVector* v = m.registerVector(kObserver, "x", 1);
  // The open is deferred to the first record, so the missing directory shows there.
  EXPECT_EQ(errorOf([&] { m.record(v, 1, 1); }), "Cannot open output file `" + dir.path("no/such/dir/out.vec") + "'");
  m.endRun();
  // startRun removes the old file, so a directory in its place fails with the system's EISDIR
  // text. Its contents must survive.
  EXPECT_EQ(errorOf([&] { m.startRun(2); }),
            "Cannot remove old output vector file `" + dir.path("sub") + "': " + std::strerror(EISDIR));
  EXPECT_TRUE(dir.exists("sub/keep"));
  // A pipe or device holds no old results: it is written into, not removed.
  m.startRun(3);
  EXPECT_TRUE(dir.exists("pipe"));
  // v was registered in run 1 and stays registered across runs until here.
  m.deregisterVector(v);
}

// Limits the size of files this process may write, so that a write fails
// as on a full disk.
class FileSizeLimit {
 public:
  // Only the soft limit is lowered, and the saved limits are restored by the destructor together
  // with the old SIGXFSZ handler. SIGXFSZ is ignored so that a write past the limit fails instead
  // of killing the test.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit saved_;
  void (*oldHandler_)(int);
};

TEST(FileOutputVectorManager, WriteFailuresAreReportedOnceWhereverTheyShow) {
  ScratchDir dir;
  auto config = loadConfig(dir, "zorvin.ini", "[General]\noutput-vector-file = out.vec\n");
  const std::string error = "Cannot write output vector file `" + dir.path("out.vec") + "'";
  FileOutputVectorManager m(*config, 12);
  kit::RegisteredVector* v = nullptr;
  {
    FileSizeLimit limit(4096);
    // Few lines: they all fit in the buffer, the failure shows at close.
    m.startRun(1);
    v = m.registerVector(kObserver, "x", 1);
    // 1000 short lines stay in the write buffer, so the failure can only show when endRun flushes
    // and closes.
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(m.record(v, i, i));
    EXPECT_EQ(errorOf([&] { m.endRun(); }), error);

    // Many lines: a flush of the full buffer fails during recording; the
    // run end then does not report the same failure again.
    m.startRun(2);
    std::string recordError = "<no error>";
    // Records until one throws. The flush of a full buffer must fail during recording, within a
    // million records.
    for (int i = 0; i < 1000000 && recordError == "<no error>"; ++i) recordError = errorOf([&] { m.record(v, i, i); });
    EXPECT_EQ(recordError, error);
    // The failure already reported by record is not reported again at endRun.
    EXPECT_EQ(errorOf([&] { m.endRun(); }), "<no error>");
  }
  // Without the limit the next run writes normally.
  m.startRun(3);
  m.record(v, 1, 2);
  m.endRun();
  // Once the limit is lifted, v keeps id 0 and is declared afresh in run 3's new file.
  EXPECT_EQ(dir.read("out.vec"), "vector 0  \"ZorvinNet.observer\"  \"x\"  1\n0\t1\t2\n");
  m.deregisterVector(v);
}

}  // namespace
