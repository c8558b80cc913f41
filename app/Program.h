// Program: one invocation of zorvinsim from the banner to the last line.
//
// Writes the banner, takes the overrides (--KEY=VALUE, see Config.h), reads
// the configuration files (-f, in order, else "zorvin.ini"), loads the shared libraries (-l, then `load-libs`), chooses
// the user interface (-u, else `user-interface`, else the best registered
// one), sets it up, lets it execute the runs and shuts it down, then writes
// "\nEnd run of zorvinsim\n".  A failure before the interface exists is
// shown as "Error during startup: %s" in the message form; an allocation
// failure there as "Error during startup: Out of memory while reading the
// configuration" (or "... while starting up", after the files were read).
// The interface reports the failures of its runs itself; an allocation
// failure that escapes it is shown as "Error: Out of memory" and ends the
// program with exit code 1.
//
// SIGINT and SIGTERM set the stop request for the whole call (see
// StopSignals.h and Console.h); a request during start-up ends the program
// before any run.
//
// Returns the exit code: 0 when every run that was started ended without
// error, 1 when start-up failed, help was requested, the run list was
// malformed or a run failed, 2 when SIGINT or SIGTERM ended the runs.
//
// Warnings go to `err`: the command-line arguments it ignores (arguments
// that are not options, options with other letters, repeated -u and -r),
// each named, in the form "zorvinsim: warning: <text>"; and the
// configuration warnings of ConfigWarnings.
//
// The module and network types must be registered before the call.  `out`,
// `in` and `err` stand for the process's standard output, input and error.
#ifndef ZORVIN_RUN_PROGRAM_H_
#define ZORVIN_RUN_PROGRAM_H_

#include <cstdio>
#include <string>

namespace run {

int runProgram(int argc, const char* const* argv, std::FILE* out = stdout, std::FILE* in = stdin,
               std::FILE* err = stderr);

// Loads `name` with the platform's shared-library suffix appended; raises
// "Cannot load library '<file>': <reason>".
void loadLibrary(const std::string& name);

}  // namespace run

#endif  // ZORVIN_RUN_PROGRAM_H_
