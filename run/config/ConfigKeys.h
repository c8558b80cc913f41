// ConfigKeys: every configuration key the program reads, declared once.
//
// Each key has an entry in one table: its name as an ini file writes it,
// its section, its type, its default and a one-line meaning.  The store
// (Config) reads keys only through these entries: its public lookups take a
// KeyName, which only a table entry makes, so the program cannot read a key
// the table lacks, and the reference manual is checked against the table.
//
// A name may hold placeholders in angle brackets, `<module path>.rng-<local>`:
// a KeyName of such a key fills them, in order, with the texts its reader
// gives (a module's path, a stream index).  A key of section kAnySection is
// recognised in whatever section it stands (the obsolete seed keys); its
// type and default are not read.
//
// The default is written as the reference manual writes it, for the reader
// of the manual; the reading code keeps its typed default beside the read.
#ifndef ZORVIN_RUN_CONFIGKEYS_H_
#define ZORVIN_RUN_CONFIGKEYS_H_

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace run {

enum class KeyType { Boolean, Integer, Time, String, FileName, Interval, ParameterValue, Any };

// The type as the reference manual's tables name it ("boolean", "file name").
std::string_view keyTypeName(KeyType type);

inline constexpr std::string_view kAnySection = "any";

// The keys stay grouped by section, several to a line.
// clang-format off
enum class Key {
  // [General], per run
  Network, SimTimeLimit, CpuTimeLimit, SeedMt, SeedLcg32, OutputVectorFile, OutputScalarFile, SnapshotFile,
  RecordEventlog, EventlogFile, OutputRunRecordFile, EventlogRecordingIntervals, WarnShadowedEntries, DesignValues,
  // [General], start-up
  NumRngs, RngClass, OutputVectorPrecision, OutputScalarPrecision, FnameAppendHost, UserInterface, BrowserPort, LoadLibs,
  ConfigurationClass, SchedulerClass, OutputVectorManagerClass, OutputScalarManagerClass, SnapshotManagerClass,
  ParallelSimulation, ParsimCommunicationsClass, ParsimSynchronizationClass, TotalStackKb, PrintUndisposed,
  PerformGc, DebugOnErrors, IniWarnings, Warnings, PauseInSendmsg, NetifCheckFreq, Distributed,
  // [General], per module
  ModuleRng,
  // [Console]
  RunsToExecute, OutputFile, ExtraStackKb, ExpressMode, StatusFrequency, PerformanceDisplay, EventBanners,
  EventBannerDetails, MessageTrace, ModuleMessages, Autoflush, ModuleOutput, DisplayUpdate, VerboseSimulation,
  // [Parameters]
  Parameter, ParameterUseDefault,
  // [OutVectors]
  VectorEnabled, VectorInterval,
  // any section
  RandomSeed, Gen0Seed, Gen1Seed, Gen2Seed, Gen3Seed,
};
// clang-format on

struct ConfigKey {
  Key id;
  std::string_view name;     // as an ini file writes it; `<...>` a placeholder
  std::string_view section;  // kAnySection: recognised in any section
  KeyType type;
  std::string_view defaultValue;  // as the reference manual writes it
  std::string_view meaning;       // one line
};

// The table, in the order of Key.
std::span<const ConfigKey> configKeys();
const ConfigKey& configKey(Key key);

// The text of a key as a lookup asks for it: a table entry with its
// placeholders filled.
class KeyName {
 public:
  // A key without placeholders.
  KeyName(Key key);  // NOLINT(google-explicit-constructor): a key is its own name
  // A key whose placeholders `parts` fill, in order; as many parts as the
  // name has placeholders (else std::logic_error).
  KeyName(Key key, std::initializer_list<std::string_view> parts);

  const ConfigKey& key() const { return *key_; }
  const std::string& text() const { return text_; }

 private:
  const ConfigKey* key_;
  std::string text_;
};

}  // namespace run

#endif  // ZORVIN_RUN_CONFIGKEYS_H_
