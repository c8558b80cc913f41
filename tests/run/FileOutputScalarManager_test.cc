/*
 * Checks FileOutputScalarManager. Each run's scalars are written as a run line followed by
 * tab-separated scalar lines into the file set by output-scalar-file, and the file is appended to
 * across runs and across separate manager objects. The constructor's number sets the significant
 * digits. An open failure shows at the first recordScalar(), and a write failure shows when
 * endRun() flushes.
 */
#include "run/FileOutputScalarManager.h"

#include <gtest/gtest.h>


#include "result_files_helper.h"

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
  // A fresh manager per invocation shows that the file is appended to, not truncated, so both
  // blocks appear twice.
  for (int invocation = 1; invocation <= 2; ++invocation) {
    // With 12 significant digits, 100.000312 is kept whole and 1e12 prints as 1e+12.
    FileOutputScalarManager m(*config, 12);
    m.startRun(1, "ZorvinNet");
    m.recordScalar("ZorvinNet.observer", "duration (s)", 100.000312);
    m.recordScalar("ZorvinNet.observer", "total transmitted messages: ", 4711);
    // A null scalar name is written as "(null)".
    m.recordScalar("ZorvinNet", nullptr, 0.1);
    m.endRun();
    m.startRun(2, "ZorvinNet");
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
  // Three significant digits turn 0.123456 into 0.123.
  FileOutputScalarManager m(*config, 3);
  m.startRun(7, "Net");
  m.recordScalar("Net.m", "v", 0.123456);
  m.endRun();
  EXPECT_EQ(dir.read("out.sca"), "run 7 \"Net\"\nscalar \"Net.m\" \t\"v\" \t0.123\n");
}

TEST(FileOutputScalarManager, RunSectionNameIsRelativeToItsIniFileAndDefaultToCwd) {
  ScratchDir dir;
  // Run 2's section names run2.sca, which resolves next to cfg/zorvin.ini. Run 1 has no setting
  // and falls back to zorvin.sca in the working directory.
  auto config = loadConfig(dir, "cfg/zorvin.ini", "[Run 2]\noutput-scalar-file = run2.sca\n");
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
  // The file is opened lazily by the first recordScalar(), so that is where a missing directory
  // surfaces.
  EXPECT_EQ(errorOf([&] { m.recordScalar("ZorvinNet.observer", "x", 1); }),
            "Cannot open output file `" + dir.path("no/such/dir/out.sca") + "'");
  m.endRun();
  // The lines wait in the buffer; the full disk shows when it is flushed.
  m.startRun(2, "ZorvinNet");
  m.recordScalar("ZorvinNet.observer", "x", 1);
  EXPECT_EQ(errorOf([&] { m.endRun(); }), "Cannot write output scalar file `/dev/full'");
  // The write failure is reported once. A second endRun() on the same run raises nothing.
  EXPECT_EQ(errorOf([&] { m.endRun(); }), "<no error>");
}

}  // namespace
