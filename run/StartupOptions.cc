/*
 * Reads the [General] start-up keys into StartupOptions, each lookup falling back to the default
 * already held in the struct. All keys are read first, then every class name in use is passed to
 * checkClass with its kind, and last the obsolete keys are reported through ui. The number of RNGs
 * and the two result precisions are bounded, and any breach is a kit::RuntimeError naming the
 * entry.
 */
#include "run/StartupOptions.h"

#include <climits>

#include "kit/Error.h"
#include "run/ClassRegistry.h"
#include "run/Config.h"
#include "run/ObsoleteKeys.h"
#include "run/ResultNumber.h"

namespace run {

namespace {

// An int-valued key; a value that does not fit is as wrong as one that does
// not parse.
int getIntKey(const Config& c, const char* key, int def) {
  // getInt yields a long, so a value such as 3000000000 parses but cannot become an int; it is
  // refused here with the raw text of the entry as written.
  long v = c.getInt("General", key, def);
  if (v < INT_MIN || v > INT_MAX) {
    const Config::Entry* e = c.find("General", key);
    // The entry is looked up again only to quote its raw value; when no entry exists the message
    // shows an empty value.
    throw kit::RuntimeError(kit::strprintf("Entry [General]/%s=: `%s' is not a valid integer value", key,
                                           e != nullptr ? std::string(e->rawValue).c_str() : ""));
  }
  return static_cast<int>(v);
}

// A precision of the result files: printf's reading of negative values
// stays, but a precision beyond the bound would only format digits that no
// double holds, in buffers that grow with it.
int getPrecisionKey(const Config& c, const char* key, int def) {
  // Example: output-scalar-precision=100 is refused when kMaxResultPrecision is smaller, while -1
  // passes through unchanged.
  const int v = getIntKey(c, key, def);
  if (v > kMaxResultPrecision)
    throw kit::RuntimeError(kit::strprintf(
        "Configuration error: %s=%d: the precision cannot exceed %d significant digits", key, v,
        kMaxResultPrecision));
  return v;
}

}  // namespace

StartupOptions readStartupOptions(const Config& c, UserInterface* ui) {
  const std::string g = "General";
  StartupOptions o;
  // The range check comes before the sign check, so num-rngs=-1 fails on sign and
  // num-rngs=3000000000 fails as not a valid integer.
  o.numRngs = getIntKey(c, "num-rngs", o.numRngs);
  if (o.numRngs < 0)
    throw kit::RuntimeError(kit::strprintf(
        "Configuration error: num-rngs=%d: the number of RNGs cannot be negative", o.numRngs));
  o.rngClass = c.getString(g, "rng-class", o.rngClass);
  o.outputVectorPrecision = getPrecisionKey(c, "output-vector-precision", o.outputVectorPrecision);
  o.outputScalarPrecision = getPrecisionKey(c, "output-scalar-precision", o.outputScalarPrecision);
  o.fnameAppendHost = c.getBool(g, "fname-append-host", o.fnameAppendHost);
  o.userInterface = c.getString(g, "user-interface", o.userInterface);
  o.loadLibs = c.getFilenames(g, "load-libs", o.loadLibs);
  o.configurationClass = c.getString(g, "configuration-class", o.configurationClass);
  o.totalStackKb = c.getInt(g, "total-stack-kb", o.totalStackKb);
  o.printUndisposed = c.getBool(g, "print-undisposed", o.printUndisposed);
  o.performGc = c.getBool(g, "perform-gc", o.performGc);
  o.debugOnErrors = c.getBool(g, "debug-on-errors", o.debugOnErrors);
  o.schedulerClass = c.getString(g, "scheduler-class", o.schedulerClass);
  o.outputVectorManagerClass = c.getString(g, "outputvectormanager-class", o.outputVectorManagerClass);
  o.outputScalarManagerClass = c.getString(g, "outputscalarmanager-class", o.outputScalarManagerClass);
  o.snapshotManagerClass = c.getString(g, "snapshotmanager-class", o.snapshotManagerClass);
  o.parallelSimulation = c.getBool(g, "parallel-simulation", o.parallelSimulation);
  o.parsimCommunicationsClass = c.getString(g, "parsim-communications-class", o.parsimCommunicationsClass);
  o.parsimSynchronizationClass = c.getString(g, "parsim-synchronization-class", o.parsimSynchronizationClass);
  o.iniWarnings = c.getBool(g, "ini-warnings", o.iniWarnings);
  o.warnings = c.getBool(g, "warnings", o.warnings);
  o.pauseInSendmsg = c.getBool(g, "pause-in-sendmsg", o.pauseInSendmsg);
  o.netifCheckFreq = c.getInt(g, "netif-check-freq", o.netifCheckFreq);

  // An empty configuration-class is allowed and is not checked; the other classes always have a
  // name and are checked.
  if (!o.configurationClass.empty()) checkClass(o.configurationClass, "Configuration");
  checkClass(o.schedulerClass, "Scheduler");
  checkClass(o.outputVectorManagerClass, "OutputVectorManager");
  checkClass(o.outputScalarManagerClass, "OutputScalarManager");
  checkClass(o.snapshotManagerClass, "SnapshotManager");
  // The two parallel-simulation classes are checked only when parallel-simulation is on, so a
  // wrong name there goes unnoticed otherwise.
  if (o.parallelSimulation) {
    checkClass(o.parsimCommunicationsClass, "ParsimCommunications");
    checkClass(o.parsimSynchronizationClass, "ParsimSynchronizer");
  }

  // The warnings come last, after every value has been read and every class checked, so a
  // configuration error stops start-up before any obsolete-key warning is shown.
  warnObsoleteStartupKeys(c, ui);
  return o;
}

}  // namespace run
