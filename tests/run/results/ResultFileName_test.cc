/*
 * Checks how result-file names are worked out from a configuration and the environment. The
 * per-run section is read first, then General, and a relative value is joined to the ini file's
 * directory. A host-and-process suffix comes from the first host variable that is set. A bad
 * fname-append-host value is not reported a second time by the result-file owners. Outputs that
 * resolve to one file are refused before any file is written or created.
 */
#include "run/results/ResultFileName.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "run/results/FileOutputScalarManager.h"
#include "run/results/FileOutputVectorManager.h"
#include "run/results/SnapshotFile.h"
#include "tests/run/config/ConfigTest_helper.h"
#include "tests/run/results/ResultFiles_helper.h"

namespace {

using resultfiles::EnvironmentVariable;
using resultfiles::errorOf;
using resultfiles::loadConfig;
using resultfiles::ScratchDir;

TEST(ResultFileName, RunSectionThenGeneralRelativeToTheIniFile) {
  ScratchDir dir;
  auto config = loadConfig(dir, "cfg/zorvin.ini",
                           "[General]\noutput-vector-file = all.vec\n"
                           "[Run 2]\noutput-vector-file = ../runs//two.vec\n"
                           "[Run 3]\noutput-vector-file = /abs/three.vec\n");
  // Run 1 has no section of its own, so General's value is used, placed next to cfg/zorvin.ini.
  EXPECT_EQ(run::resultFileName(*config, 1, run::Key::OutputVectorFile, "zorvin.vec", false), dir.path("cfg/all.vec"));
  // The expected name keeps ".." but collapses the double slash.
  EXPECT_EQ(run::resultFileName(*config, 2, run::Key::OutputVectorFile, "zorvin.vec", false),
            dir.path("cfg/../runs/two.vec"));
  // An absolute value comes back unchanged, not joined to the ini directory.
  EXPECT_EQ(run::resultFileName(*config, 3, run::Key::OutputVectorFile, "zorvin.vec", false), "/abs/three.vec");
  // The default stays relative to the current directory.
  EXPECT_EQ(run::resultFileName(*config, 1, run::Key::OutputScalarFile, "zorvin.sca", false), "zorvin.sca");
}

TEST(ResultFileName, AppendHostUsesTheFirstHostVariableSet) {
  const std::string pid = std::to_string(getpid());
  // HOST is unset while the other two are set, so HOSTNAME is the first one found; the guards put
  // all three back when the test ends.
  EnvironmentVariable host("HOST", nullptr), hostname("HOSTNAME", "beta"), computer("COMPUTERNAME", "gamma");
  EXPECT_EQ(run::appendHostToFileName("zorvin.vec"), "zorvin.vec.beta." + pid);
  {
    // Setting HOST inside this block takes precedence over HOSTNAME, and the guard unsets it again
    // at the closing brace.
    EnvironmentVariable first("HOST", "alpha");
    EXPECT_EQ(run::appendHostToFileName("zorvin.vec"), "zorvin.vec.alpha." + pid);
  }
  // With HOST and HOSTNAME both gone, COMPUTERNAME is the last one left.
  EnvironmentVariable noHostname("HOSTNAME", nullptr);
  EXPECT_EQ(run::appendHostToFileName("x"), "x.gamma." + pid);
  EnvironmentVariable noComputer("COMPUTERNAME", nullptr);
  EXPECT_EQ(errorOf([] { run::appendHostToFileName("zorvin.sca"); }),
            "Cannot append hostname to file name `zorvin.sca': no HOST, HOSTNAME or COMPUTERNAME (Windows) "
            "environment variable");
}

TEST(ResultFileName, FnameAppendHostAppliesToResolvedNames) {
  ScratchDir dir;
  EnvironmentVariable host("HOST", "alpha");
  auto config = loadConfig(dir, "zorvin.ini", "[General]\nfname-append-host = true\n");
  ASSERT_TRUE(run::appendHostToFileNames(*config));
  // The final true asks for the suffix, and it is added to the default name as well.
  EXPECT_EQ(run::resultFileName(*config, 1, run::Key::OutputVectorFile, "zorvin.vec", true),
            "zorvin.vec.alpha." + std::to_string(getpid()));
}

// The start-up options report a bad fname-append-host once; the result-file
// owners that read the key again stay silent and take it as false.
TEST(ResultFileName, BadAppendHostValueIsNotReportedAgainByTheResultFiles) {
  ScratchDir dir;
  run::testing::FakeUserInterface ui;
  for (const char* value : {"Yes", "on"}) {
    auto config = loadConfig(dir, "zorvin.ini", std::string("[General]\nfname-append-host = ") + value + "\n");
    // Whatever the owners would report lands in the fake interface, so an empty buffer shows they
    // reported nothing.
    config->setUserInterface(&ui);
    run::FileOutputVectorManager vectors(*config, 12);
    run::FileOutputScalarManager scalars(*config, 12);
    run::SnapshotFile snapshot(*config);
    EXPECT_EQ(run::appendHostToFileNames(*config), std::string(value) == "on") << value;
    EXPECT_EQ(ui.out.str(), "") << value;
  }
}

TEST(ResultFileName, ResultFilesThatAreOneFileAreRefusedBeforeAnyIsTouched) {
  ScratchDir dir;
  const std::string history = dir.path("runs/history.sca");
  dir.write("runs/history.sca", "run 1 \"ZorvinNet\"\n");
  // The symlink target is relative and resolves from the link's own directory, which is the
  // scratch root.
  ASSERT_EQ(symlink("runs/history.sca", dir.path("soft.sca").c_str()), 0);
  ASSERT_EQ(link(history.c_str(), dir.path("hard.sca").c_str()), 0);
  ASSERT_EQ(symlink("runs", dir.path("alias").c_str()), 0);
  // Relative case paths such as "runs/history.sca" resolve from the scratch root while this guard
  // is alive.
  resultfiles::WorkingDirectory cwd(dir.root());
  const std::string fresh = dir.path("runs/fresh.sca");  // does not exist
  struct Case {
    std::string scalar;
    std::string snapshot;
    std::string error;  // "" when accepted; SAME for "name the same file `<scalar>'"
  };
  const std::string SAME = "same";
  // Identical strings expect the one-name message, and different spellings of one file expect the
  // two-name message. "/dev/null" and empty names are accepted.
  const Case cases[] = {
      {history, history, SAME},
      {"runs/history.sca", history, "other spelling"},
      {dir.path("soft.sca"), history, "symbolic link"},
      {dir.path("hard.sca"), history, "hard link"},
      {fresh, fresh, SAME},
      {"runs/fresh.sca", dir.path("runs/../runs/./fresh.sca"), "other spelling, neither exists"},
      {dir.path("alias/fresh.sca"), fresh, "through a linked directory, neither exists"},
      {history, dir.path("runs/other.sca"), ""},
      {fresh, dir.path("runs/fresh.sna"), ""},
      {"/dev/null", "/dev/null", ""},  // a device takes any number of outputs
      {"", "", ""},
  };
  // The vector file is always a distinct file, so any error can only come from the scalar and
  // snapshot pair.
  for (const Case& c : cases) {
    std::string expected = c.error;
    if (c.error == SAME) {
      expected = "output-scalar-file and snapshot-file name the same file `" + c.scalar + "'";
    } else if (!c.error.empty()) {
      expected = "output-scalar-file `" + c.scalar + "' and snapshot-file `" + c.snapshot + "' name the same file";
    }
    EXPECT_EQ(errorOf([&] {
                run::refuseSharedResultFiles({{"output-vector-file", dir.path("runs/zorvin.vec")},
                                              {"output-scalar-file", c.scalar},
                                              {"snapshot-file", c.snapshot}});
              }),
              expected.empty() ? "<no error>" : expected)
        << c.error;
  }
  // After every case has run, the existing file is unchanged and the missing one was never
  // created.
  EXPECT_EQ(dir.read(history), "run 1 \"ZorvinNet\"\n");
  EXPECT_FALSE(dir.exists(fresh));
}

}  // namespace
