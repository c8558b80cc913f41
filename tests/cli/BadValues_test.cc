// Bad values at every surface of the program, each refused with a message
// that says what is wrong and what is allowed, on its stream, and with the
// exit code of a failure.
#include <gtest/gtest.h>

#include "tests/cli/ConsoleSupport_helper.h"

namespace {

using clitest::Probes;
using clitest::ProgramResult;
using run::testing::TempDir;

class BadValues : public ::testing::Test {
 protected:
  void SetUp() override {
    clitest::registerConsoleTestTypes();
    Probes::reset();
  }
};

const char* const kProbeNet = "[General]\nnetwork = ProbeNet\n";

// Every key once in its file's section and once on the command line: the
// same message, naming the key, the value and what is allowed.  (The
// model's numNodes is refused in a process of its own: CliProgram.)
TEST_F(BadValues, KeysInFilesAndOnTheCommandLine) {
  struct Case {
    const char* base;
    const char* section;
    const char* key;
    const char* value;
    const char* shown;  // on standard output
  };
  const Case cases[] = {
      {kProbeNet, "General", "num-rngs", "2000000000", "<!> Error: Configuration error: num-rngs=2000000000: at most "},
      {kProbeNet, "General", "output-scalar-precision", "-1",
       "<!> Error: Configuration error: output-scalar-precision=-1: the precision cannot be negative.\n"},
      {kProbeNet, "General", "output-vector-precision", "-2147483648",
       "<!> Error: Configuration error: output-vector-precision=-2147483648: the precision cannot be negative.\n"},
      {kProbeNet, "General", "sim-time-limit", "-5s",
       "<!> Error: Configuration error: sim-time-limit=-5s: a time limit cannot be negative.\n"},
      {kProbeNet, "General", "cpu-time-limit", "-0.5",
       "<!> Error: Configuration error: cpu-time-limit=-0.5: a time limit cannot be negative.\n"},
      {kProbeNet, "General", "sim-time-limit", "1e999s", "/sim-time-limit=: `1e999s' is not a valid time value.\n"},
      {kProbeNet, "General", "cpu-time-limit", "1e308d", "/cpu-time-limit=: `1e308d' is not a valid time value.\n"},
      {kProbeNet, "General", "sim-time-limit", "nan", "/sim-time-limit=: `nan' is not a valid time value.\n"},
  };
  for (const Case& c : cases) {
    const std::string entry = std::string(c.key) + " = " + c.value;
    for (bool onCommandLine : {false, true}) {
      TempDir dir;
      const ProgramResult r =
          onCommandLine ? clitest::runProgram(dir, c.base, {"--" + std::string(c.key) + "=" + c.value})
                        : clitest::runProgram(dir, std::string(c.base) + "[" + c.section + "]\n" + entry + "\n");
      EXPECT_EQ(r.exitCode, 1) << entry << (onCommandLine ? " (command line)" : "");
      EXPECT_NE(r.out.find(c.shown), std::string::npos) << r.out;
      EXPECT_EQ(r.out.find("Calling finish()"), std::string::npos) << r.out;
    }
  }
}

// The run list, run sections, includes and the bytes of the files and the
// command line.
TEST_F(BadValues, RunsIncludesAndBytes) {
  struct Case {
    std::string ini;  // after kProbeNet, from line 3
    std::vector<std::string> args;
    std::string shown;     // on standard output
    std::string warnings;  // on standard error ("": nothing)
    int exitCode;
  };
  const std::string nul(1, '\0');
  const std::string range = "a run number is 0 to 2147483647";
  const Case cases[] = {
      {"", {"-r", "-1"}, "<!> Error parsing list of runs to execute: `-1': " + range + "\n", "", 1},
      {"", {"-r", "99999999999"}, "<!> Error parsing list of runs to execute: `99999999999': " + range + "\n", "", 1},
      {"", {"-r", "3,0-2147483648"}, "`3,0-2147483648': " + range + "\n", "", 1},
      {"", {"-r", "1 ,2"}, "<!> Error parsing list of runs to execute: `1 ,2'\n", "", 1},  // as it was
      {"[Run -1]\n",
       {},
       "<!> Error parsing list of runs to execute: `-1,': " + range + "\n",
       "/zorvin.ini:3: warning: section [Run -1] is read by no run; " + range + "\n",
       1},
      {"[Run 99999999999]\n",
       {"-r", "1"},
       "<!> No more events -- simulation ended.\n",
       "/zorvin.ini:3: warning: section [Run 99999999999] is read by no run; " + range + "\n",
       0},
      {"include missing.ini\n",
       {},
       "<!> Error during startup: Cannot open ini file `missing.ini'\n\n",
       "/zorvin.ini:3: error: the ini file `missing.ini' included here cannot be opened\n",
       1},
      {"x = a" + nul + "b\n", {}, "/zorvin.ini' line 3: a NUL byte (character 0) is not allowed\n", "", 1},
      {"x = \"" + nul + "\"\n", {}, "/zorvin.ini' line 3: a NUL byte (character 0) is not allowed\n", "", 1},
      // Other bytes pass as they are: no key or value is UTF-8 by rule.
      {"", {"--network=\xff\xfe"}, "<!> Error: Network `\xff\xfe' not found, check .ini files.\n", "", 1},
      {"",
       {"--\xff=1", "-r", "1"},
       "<!> No more events -- simulation ended.\n",
       "command line: warning: --\xff= was not used by run 1\n",
       0},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const ProgramResult r = clitest::runProgram(dir, kProbeNet + c.ini, c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
    EXPECT_NE(r.out.find(c.shown), std::string::npos) << r.out;
    if (c.warnings.empty()) {
      EXPECT_EQ(r.err, "") << c.shown;
    } else {
      EXPECT_NE(r.err.find(c.warnings), std::string::npos) << r.err;
    }
  }
}

}  // namespace
