// StartupOptions: the `General` keys read once at start-up, with their
// defaults.  The per-run keys of `General` (network, sim-time-limit,
// cpu-time-limit, the seeds, the result-file names) are read by the run
// loop with the run section in front.
//
// readStartupOptions(config, ui):
//   - reads every key below (typed accessors: a bad integer raises, a bad
//     boolean prints the invalid-bool line and keeps the default);
//   - checks the plug-in class keys against ClassRegistry (class errors);
//     configuration-class, when given at all, always fails (no such class);
//     the parsim classes are checked only with parallel-simulation on;
//   - refuses a negative num-rngs ("Configuration error: num-rngs=%ld:
//     the number of RNGs cannot be negative"), more streams than fit in
//     memory (kit::checkFitsInMemory, at bytesPerStream() each), and a
//     result-file precision below 0 ("Configuration error: %s=%d: the
//     precision cannot be negative") or beyond kMaxResultPrecision
//     ("Configuration error: %s=%d: the precision cannot exceed %d
//     significant digits");
//   - writes the obsolete-key warnings of the start-up keys through
//     ui.putMessage (see ObsoleteKeys).
// Any error is a kit::RuntimeError that ends start-up.
#ifndef ZORVIN_RUN_STARTUPOPTIONS_H_
#define ZORVIN_RUN_STARTUPOPTIONS_H_

#include <string>

namespace run {

class Config;
class UserInterface;

struct StartupOptions {
  int numRngs = 1;                                                   // num-rngs
  std::string rngClass = "MersenneTwister";                          // rng-class
  int outputVectorPrecision = 12;                                    // output-vector-precision
  int outputScalarPrecision = 12;                                    // output-scalar-precision
  bool fnameAppendHost = false;                                      // fname-append-host
  std::string userInterface;                                         // user-interface ("" none)
  std::string loadLibs;                                              // load-libs (file-name list)
  std::string configurationClass;                                    // configuration-class ("" none)
  long totalStackKb = 0;                                             // total-stack-kb
  bool printUndisposed = true;                                       // print-undisposed
  bool performGc = false;                                            // perform-gc
  bool debugOnErrors = false;                                        // debug-on-errors
  std::string schedulerClass = "SequentialScheduler";                // scheduler-class
  std::string outputVectorManagerClass = "FileOutputVectorManager";  // outputvectormanager-class
  std::string outputScalarManagerClass = "FileOutputScalarManager";  // outputscalarmanager-class
  std::string snapshotManagerClass = "FileSnapshotManager";          // snapshotmanager-class
  bool parallelSimulation = false;                                   // parallel-simulation
  std::string parsimCommunicationsClass = "FileCommunications";      // parsim-communications-class
  std::string parsimSynchronizationClass = "NullMessageProtocol";    // parsim-synchronization-class
  // Read for compatibility; no effect in this system.
  bool iniWarnings = false;     // ini-warnings
  bool warnings = true;         // warnings
  bool pauseInSendmsg = false;  // pause-in-sendmsg
  long netifCheckFreq = 1;      // netif-check-freq
};

// ui may be nullptr: messages then go to standard output in the message form.
StartupOptions readStartupOptions(const Config& config, UserInterface* ui);

}  // namespace run

#endif  // ZORVIN_RUN_STARTUPOPTIONS_H_
