/*
 * Tests how result-file names are resolved from the configuration. A run's own section wins over
 * [General]. Relative configured paths are taken from the ini file's directory, while absolute
 * paths and the built-in default are kept as they are. Appending the host adds the first set host
 * variable and the process id.
 */
#include "run/ResultFileName.h"

#include <gtest/gtest.h>
#include <unistd.h>


#include "result_files_helper.h"
#include "run/FileOutputScalarManager.h"
#include "run/FileOutputVectorManager.h"
#include "run/SnapshotFile.h"
#include "tests/run/ConfigTestSupport.h"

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
  EXPECT_EQ(run::resultFileName(*config, 1, "output-vector-file", "zorvin.vec", false), dir.path("cfg/all.vec"));
  // The doubled slash is collapsed but "..", joined to cfg/, is kept.
  EXPECT_EQ(run::resultFileName(*config, 2, "output-vector-file", "zorvin.vec", false),
            dir.path("cfg/../runs/two.vec"));
  EXPECT_EQ(run::resultFileName(*config, 3, "output-vector-file", "zorvin.vec", false), "/abs/three.vec");
  // The default stays relative to the current directory.
  EXPECT_EQ(run::resultFileName(*config, 1, "output-scalar-file", "zorvin.sca", false), "zorvin.sca");
}

TEST(ResultFileName, AppendHostUsesTheFirstHostVariableSet) {
  const std::string pid = std::to_string(getpid());
  EnvironmentVariable host("HOST", nullptr), hostname("HOSTNAME", "beta"), computer("COMPUTERNAME", "gamma");
  EXPECT_EQ(run::appendHostToFileName("zorvin.vec"), "zorvin.vec.beta." + pid);
  {
    EnvironmentVariable first("HOST", "alpha");
    EXPECT_EQ(run::appendHostToFileName("zorvin.vec"), "zorvin.vec.alpha." + pid);
  }
  EnvironmentVariable noHostname("HOSTNAME", nullptr);
  // With HOST and HOSTNAME both unset, COMPUTERNAME is the last fallback.
  EXPECT_EQ(run::appendHostToFileName("x"), "x.gamma." + pid);
  EnvironmentVariable noComputer("COMPUTERNAME", nullptr);
  // With no host variable left, the call throws and errorOf yields its message.
  EXPECT_EQ(errorOf([] { run::appendHostToFileName("zorvin.sca"); }),
            "Cannot append hostname to file name `zorvin.sca': no HOST, HOSTNAME or COMPUTERNAME (Windows) "
            "environment variable");
}

TEST(ResultFileName, FnameAppendHostAppliesToResolvedNames) {
  ScratchDir dir;
  EnvironmentVariable host("HOST", "alpha");
  auto config = loadConfig(dir, "zorvin.ini", "[General]\nfname-append-host = true\n");
  ASSERT_TRUE(run::appendHostToFileNames(*config));
  // The final true asks for the host to be appended, so even the default name gets ".alpha.<pid>".
  EXPECT_EQ(run::resultFileName(*config, 1, "output-vector-file", "zorvin.vec", true),
            "zorvin.vec.alpha." + std::to_string(getpid()));
}

// The start-up options report a bad fname-append-host once; the result-file
// owners that read the key again stay silent and take it as false.
TEST(ResultFileName, BadAppendHostValueIsNotReportedAgainByTheResultFiles) {
  ScratchDir dir;
  run::testing::FakeUserInterface ui;
  // "on" is read as true, while "Yes" is not a valid value and is taken as false.
  for (const char* value : {"Yes", "on"}) {
    auto config = loadConfig(dir, "zorvin.ini", std::string("[General]\nfname-append-host = ") + value + "\n");
    config->setUserInterface(&ui);
    // Building these owners reads the key again, so any repeated report would show up in ui.out.
    run::FileOutputVectorManager vectors(*config, 12);
    run::FileOutputScalarManager scalars(*config, 12);
    run::SnapshotFile snapshot(*config);
    EXPECT_EQ(run::appendHostToFileNames(*config), std::string(value) == "on") << value;
    EXPECT_EQ(ui.out.str(), "") << value;
  }
}

}  // namespace
