/*
 * Reads the start-up keys into a StartupOptions, starting from the struct's own defaults so that
 * an absent key keeps its default. The helpers reject integers that do not fit an int and
 * precisions outside 0..kMaxResultPrecision. All keys are read first; the num-rngs and precision
 * checks fire while reading, and the plug-in class checks and obsolete-key warnings come after.
 * Each failure throws kit::RuntimeError and ends start-up, so no warning is written once a check
 * has failed.
 */
#include "run/console/StartupOptions.h"

#include <climits>

#include "kit/Error.h"
#include "kit/MemoryBudget.h"
#include "run/config/ClassRegistry.h"
#include "run/config/Config.h"
#include "run/config/ObsoleteKeys.h"
#include "run/config/RngSetup.h"
#include "run/results/ResultNumber.h"

namespace run {

namespace {

// An int-valued key; a value that does not fit is as wrong as one that does
// not parse.
int getIntKey(const Config& c, Key key, int def) {
  // getInt yields a long; a value that fits the long but not an int is treated as unparsable
  // instead of being silently truncated by the cast below.
  long v = c.getInt(key, def);
  if (v < INT_MIN || v > INT_MAX) {
    // When the key has no entry, the message falls back to the key's declared section and an empty
    // raw value.
    const Config::Entry* e = c.find(key);
    const ConfigKey& k = configKey(key);
    throw kit::RuntimeError(kit::strprintf("Entry [%s]/%s=: `%s' is not a valid integer value",
                                           std::string(e != nullptr ? c.sectionOf(*e) : k.section).c_str(),
                                           std::string(k.name).c_str(),
                                           e != nullptr ? std::string(e->rawValue).c_str() : ""));
  }
  return static_cast<int>(v);
}

// A precision of the result files: a negative one means nothing (printf
// would quietly take its default), and one beyond the bound would only
// format digits that no double holds, in buffers that grow with it.
int getPrecisionKey(const Config& c, Key key, int def) {
  // The range check of getIntKey runs first, so a huge value reports as an invalid integer, not as
  // a precision beyond the bound.
  const int v = getIntKey(c, key, def);
  if (v < 0)
    throw kit::RuntimeError(kit::strprintf("Configuration error: %s=%d: the precision cannot be negative",
                                           std::string(configKey(key).name).c_str(), v));
  if (v > kMaxResultPrecision)
    throw kit::RuntimeError(
        kit::strprintf("Configuration error: %s=%d: the precision cannot exceed %d significant digits",
                       std::string(configKey(key).name).c_str(), v, kMaxResultPrecision));
  return v;
}

}  // namespace

StartupOptions readStartupOptions(const Config& c, UserInterface* ui) {
  StartupOptions o;
  // The default (1) passes through getIntKey too, so it is range-checked the same way.
  o.numRngs = getIntKey(c, Key::NumRngs, o.numRngs);
  if (o.numRngs < 0)
    throw kit::RuntimeError(
        kit::strprintf("Configuration error: num-rngs=%d: the number of RNGs cannot be negative", o.numRngs));
  // rng-class must be read before the memory check, because the bytes per stream depend on the
  // class.
  o.rngClass = c.getString(Key::RngClass, o.rngClass);
  kit::checkFitsInMemory("num-rngs", o.numRngs, bytesPerStream(o.rngClass), "streams");
  o.outputVectorPrecision = getPrecisionKey(c, Key::OutputVectorPrecision, o.outputVectorPrecision);
  o.outputScalarPrecision = getPrecisionKey(c, Key::OutputScalarPrecision, o.outputScalarPrecision);
  o.fnameAppendHost = c.getBool(Key::FnameAppendHost, o.fnameAppendHost);
  o.userInterface = c.getString(Key::UserInterface, o.userInterface);
  o.loadLibs = c.getFilenames(Key::LoadLibs, o.loadLibs);
  o.configurationClass = c.getString(Key::ConfigurationClass, o.configurationClass);
  // total-stack-kb and netif-check-freq are long fields, read with getInt directly and so without
  // the int range check.
  o.totalStackKb = c.getInt(Key::TotalStackKb, o.totalStackKb);
  o.printUndisposed = c.getBool(Key::PrintUndisposed, o.printUndisposed);
  o.performGc = c.getBool(Key::PerformGc, o.performGc);
  o.debugOnErrors = c.getBool(Key::DebugOnErrors, o.debugOnErrors);
  o.schedulerClass = c.getString(Key::SchedulerClass, o.schedulerClass);
  o.outputVectorManagerClass = c.getString(Key::OutputVectorManagerClass, o.outputVectorManagerClass);
  o.outputScalarManagerClass = c.getString(Key::OutputScalarManagerClass, o.outputScalarManagerClass);
  o.snapshotManagerClass = c.getString(Key::SnapshotManagerClass, o.snapshotManagerClass);
  o.parallelSimulation = c.getBool(Key::ParallelSimulation, o.parallelSimulation);
  o.parsimCommunicationsClass = c.getString(Key::ParsimCommunicationsClass, o.parsimCommunicationsClass);
  o.parsimSynchronizationClass = c.getString(Key::ParsimSynchronizationClass, o.parsimSynchronizationClass);
  o.iniWarnings = c.getBool(Key::IniWarnings, o.iniWarnings);
  o.warnings = c.getBool(Key::Warnings, o.warnings);
  o.pauseInSendmsg = c.getBool(Key::PauseInSendmsg, o.pauseInSendmsg);
  o.netifCheckFreq = c.getInt(Key::NetifCheckFreq, o.netifCheckFreq);

  // An empty configuration-class means none, so only a given name is checked.
  if (!o.configurationClass.empty()) checkClass(o.configurationClass, "Configuration");
  checkClass(o.schedulerClass, "Scheduler");
  checkClass(o.outputVectorManagerClass, "OutputVectorManager");
  checkClass(o.outputScalarManagerClass, "OutputScalarManager");
  checkClass(o.snapshotManagerClass, "SnapshotManager");
  // With parallel simulation off, the parsim class names are kept but never checked, so a
  // misspelled one passes.
  if (o.parallelSimulation) {
    checkClass(o.parsimCommunicationsClass, "ParsimCommunications");
    checkClass(o.parsimSynchronizationClass, "ParsimSynchronizer");
  }

  // Reached only when every check above has passed.
  warnObsoleteStartupKeys(c, ui);
  return o;
}

}  // namespace run
