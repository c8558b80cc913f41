// Test support for the console tests: small module and network types whose
// behaviour each test sets, and a way to run the whole program in-process
// on a configuration text with its output captured.
//
// Network types (registered by registerConsoleTestTypes()):
//   ProbeNet  one Probe as the top-level module
//   PairNet   a compound "ProbePair" holding Probes `a` and `b`
//   BadNet    creates a Probe, then fails ("cannot build BadNet")
//   AskNet    one "Asker" module with the input parameter `x`
//
// A Probe schedules one self-message at each of Probe::config.times in
// initialize(); with a period it reschedules the message that much later
// at every event, forever.  It writes "init <path>" in initialize(),
// "handle <path> t=<time>" in handleMessage() and "finish <path> t=<time>"
// in finish() through the module output stream, records the scalar
// "initialized" = 1 in initialize(), and logs what it saw.  At every event
// it sets its display string to "t=<time>" and, on a graphical interface,
// shows the bubble "tick at <time>".  A ProbePair
// builds `a`, then `b`; Stage::build raises its SIGINT between the two.
// An allocation failure (std::bad_alloc) can be raised in the same places,
// and while a Probe handles an event (Stage::event), once the stage has
// been passed a given number of times.
#ifndef ZORVIN_TESTS_CLI_CONSOLESUPPORT_HELPER_H_
#define ZORVIN_TESTS_CLI_CONSOLESUPPORT_HELPER_H_

#include <string>
#include <vector>

#include "tests/run/config/ConfigTest_helper.h"

namespace clitest {

// Where a Probe raises SIGINT outside the event loop (Stage::startUp: the
// request is already set when the program starts).
enum class Stage { none, startUp, build, initialize, event, finish, deletion };

struct ProbeConfig {
  std::vector<double> times;     // first events, scheduled in initialize()
  double period = 0;             // > 0: every event reschedules itself after this
  long signalAtEvent = -1;       // raise(SIGINT) while handling this event number
  Stage signalIn = Stage::none;  // raise(SIGINT) in the first Probe at this stage
  long failAtEvent = -1;         // model error while handling this event number
  long endAtEvent = -1;          // endSimulation() at this event number
  bool leaveUndisposed = false;  // keeps a message "leftover" to the end
  bool openLine = false;         // handleMessage output without a line end
  // std::bad_alloc at this stage (not deletion), after it was passed
  // `allocationFailsAfter` times: earlier runs pass it unharmed.
  Stage allocationFailsIn = Stage::none;
  int allocationFailsAfter = 0;
};

struct ProbeLog {
  std::vector<std::string> initialized;  // paths, in order
  std::vector<double> handled;           // times of the events handled, every Probe
  std::vector<double> finishTimes;
  long asked = -1;  // the value Asker read from `x`
};

struct Probes {
  static ProbeConfig config;
  static ProbeLog log;
  static void reset();
};

void registerConsoleTestTypes();

struct ProgramResult {
  int exitCode;
  std::string out;
  std::string err;
};

// Writes `ini` as zorvin.ini into `dir`, with the result files kept inside
// `dir`, and runs the program with "-f <that file>" and `args`; standard
// input reads `input`; standard output and error are kept apart.
ProgramResult runProgram(const run::testing::TempDir& dir, const std::string& ini,
                         const std::vector<std::string>& args = {}, const std::string& input = "");

// The content of a file; "" when it cannot be read.
std::string readFile(const std::string& path);

// Number of non-overlapping occurrences of `needle` in `text`.
int count(const std::string& text, const std::string& needle);

// The lines of `text`, without their line ends.
std::vector<std::string> linesOf(const std::string& text);

}  // namespace clitest

#endif  // ZORVIN_TESTS_CLI_CONSOLESUPPORT_HELPER_H_
