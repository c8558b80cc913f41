/*
 * Defines the table of every configuration key and the helpers over it. Each row of kKeys pairs a
 * Key with its name as written in the ini files, the section it belongs to, its KeyType, and two
 * texts: its default and its meaning. A compile-time check ties each row's position to its Key, so
 * configKey() finds a row by indexing, with no search. KeyName turns a row's name into concrete
 * key text by filling its placeholders; Config's lookups of a key of the table take that form.
 */
#include "run/config/ConfigKeys.h"

#include <stdexcept>

namespace run {

namespace {

using enum KeyType;

// Rows must stand in the order of Key, one per enumerator, or the static_assert below fails. A
// name part in angle brackets, such as <module path> or <k>, is a placeholder that KeyName fills.
// The obsolete seed keys at the end name kAnySection instead of a section.
constexpr ConfigKey kKeys[] = {
    {Key::Network, "network", "General", String, "`default`", "the network type to build"},
    {Key::SimTimeLimit, "sim-time-limit", "General", Time, "0 (none)", "the simulated time at which a run stops"},
    {Key::CpuTimeLimit, "cpu-time-limit", "General", Time, "0 (none)",
     "the wall-clock seconds of its event loop after which a run stops"},
    {Key::SeedMt, "seed-<k>-mt", "General", Integer, "k + run × `num-rngs`",
     "the seed of global stream k with MersenneTwister"},
    {Key::SeedLcg32, "seed-<k>-lcg32", "General", Integer, "entry (k + run × `num-rngs`) mod 256 of a fixed table",
     "the seed of global stream k with LCG32"},
    {Key::OutputVectorFile, "output-vector-file", "General", FileName, "`zorvin.vec`", "the vector file"},
    {Key::OutputScalarFile, "output-scalar-file", "General", FileName, "`zorvin.sca`", "the scalar file"},
    {Key::SnapshotFile, "snapshot-file", "General", FileName, "`zorvin.sna`", "a file deleted at every run start"},
    {Key::RecordEventlog, "record-eventlog", "General", Boolean, "false", "whether a run writes its event log"},
    {Key::EventlogFile, "eventlog-file", "General", FileName, "`zorvin.elog`", "the event log"},
    {Key::OutputRunRecordFile, "output-run-record-file", "General", FileName, "empty (none)",
     "the file a run appends its record to"},
    {Key::EventlogRecordingIntervals, "eventlog-recording-intervals", "General", String, "empty (every event)",
     "the time windows whose events the event log holds"},
    {Key::WarnShadowedEntries, "warn-shadowed-entries", "General", Boolean, "true",
     "whether an entry behind one of the same key that the run read draws a not-used warning"},
    {Key::DesignValues, "design-values", "General", String, "`fixed`",
     "whether entries may set the network's design values (`fixed`, `open`)"},
    {Key::NumRngs, "num-rngs", "General", Integer, "1", "the number of global random-number streams"},
    {Key::RngClass, "rng-class", "General", String, "`MersenneTwister`", "the generator of every stream"},
    {Key::OutputVectorPrecision, "output-vector-precision", "General", Integer, "12",
     "significant digits of the vector file's numbers"},
    {Key::OutputScalarPrecision, "output-scalar-precision", "General", Integer, "12",
     "significant digits of the scalar file's numbers"},
    {Key::FnameAppendHost, "fname-append-host", "General", Boolean, "false",
     "whether the result files' names end in host and process"},
    {Key::UserInterface, "user-interface", "General", String, "the best available (`Console`)",
     "the user interface when -u is not given"},
    {Key::BrowserPort, "browser-port", "General", Integer, "0 (any free port)",
     "the port the Browser interface listens on, on 127.0.0.1 only"},
    {Key::LoadLibs, "load-libs", "General", FileName, "empty", "shared libraries loaded at start-up"},
    {Key::ConfigurationClass, "configuration-class", "General", String, "empty",
     "a replacement of the ini files as configuration source (none exists)"},
    {Key::SchedulerClass, "scheduler-class", "General", String, "`SequentialScheduler`", "the event scheduler"},
    {Key::OutputVectorManagerClass, "outputvectormanager-class", "General", String, "`FileOutputVectorManager`",
     "the writer of the vector file"},
    {Key::OutputScalarManagerClass, "outputscalarmanager-class", "General", String, "`FileOutputScalarManager`",
     "the writer of the scalar file"},
    {Key::SnapshotManagerClass, "snapshotmanager-class", "General", String, "`FileSnapshotManager`",
     "the owner of the snapshot file"},
    {Key::ParallelSimulation, "parallel-simulation", "General", Boolean, "false",
     "no effect beyond checking the two parsim classes"},
    {Key::ParsimCommunicationsClass, "parsim-communications-class", "General", String, "`FileCommunications`",
     "checked when parallel-simulation is true"},
    {Key::ParsimSynchronizationClass, "parsim-synchronization-class", "General", String, "`NullMessageProtocol`",
     "checked when parallel-simulation is true"},
    {Key::TotalStackKb, "total-stack-kb", "General", Integer, "0", "no effect"},
    {Key::PrintUndisposed, "print-undisposed", "General", Boolean, "true",
     "whether deleting a network lists what modules left behind"},
    {Key::PerformGc, "perform-gc", "General", Boolean, "false", "deletes what modules left behind silently"},
    {Key::DebugOnErrors, "debug-on-errors", "General", Boolean, "false", "no effect"},
    {Key::IniWarnings, "ini-warnings", "General", Boolean, "false", "no effect"},
    {Key::Warnings, "warnings", "General", Boolean, "true", "no effect"},
    {Key::PauseInSendmsg, "pause-in-sendmsg", "General", Boolean, "false", "no effect"},
    {Key::NetifCheckFreq, "netif-check-freq", "General", Integer, "1", "no effect"},
    {Key::Distributed, "distributed", "General", Boolean, "false", "obsolete: warned about when true"},
    {Key::ModuleRng, "<module path>.rng-<local>", "General", Integer, "the same index",
     "the global stream of a module's local stream"},
    {Key::RunsToExecute, "runs-to-execute", "Console", String, "every `[Run N]` section, in order; else `1`",
     "the runs to execute when -r is not given"},
    {Key::OutputFile, "output-file", "Console", FileName, "empty: standard output", "the console output's file"},
    {Key::ExtraStackKb, "extra-stack-kb", "Console", Integer, "8", "no effect"},
    {Key::ExpressMode, "express-mode", "Console", Boolean, "false", "status lines instead of event banners"},
    {Key::StatusFrequency, "status-frequency", "Console", Integer, "100000",
     "events between express-mode status lines"},
    {Key::PerformanceDisplay, "performance-display", "Console", Boolean, "true",
     "three-line express status with speeds"},
    {Key::EventBanners, "event-banners", "Console", Boolean, "true", "a banner line before every event"},
    {Key::EventBannerDetails, "event-banner-details", "Console", Boolean, "false",
     "a second banner line with the run clock and message counts"},
    {Key::MessageTrace, "message-trace", "Console", Boolean, "false", "a line per message sent and delivered"},
    {Key::ModuleMessages, "module-messages", "Console", Boolean, "true", "whether what modules write is shown"},
    {Key::Autoflush, "autoflush", "Console", Boolean, "false", "flushes the console output after every piece"},
    {Key::ModuleOutput, "<module path>.module-output", "Console", Boolean, "true",
     "whether a module's banners and output are shown"},
    {Key::DisplayUpdate, "display-update", "Console", Any, "-", "obsolete: warned about"},
    {Key::VerboseSimulation, "verbose-simulation", "Console", Any, "-", "obsolete: warned about"},
    {Key::Parameter, "<parameter path>", "Parameters", ParameterValue, "none: the program asks on standard input",
     "the value of an input parameter"},
    {Key::ParameterUseDefault, "<parameter path>.use-default", "Parameters", Boolean, "false",
     "whether a parameter without a value keeps the network's default"},
    {Key::VectorEnabled, "<module path>.<vector name>.enabled", "OutVectors", Boolean, "true",
     "whether an output vector writes anything"},
    {Key::VectorInterval, "<module path>.<vector name>.interval", "OutVectors", Interval, "everything",
     "the times whose values an output vector records"},
    {Key::RandomSeed, "random-seed", kAnySection, Any, "", "obsolete: warned about, not used"},
    {Key::Gen0Seed, "gen0-seed", kAnySection, Any, "", "obsolete: warned about, not used"},
    {Key::Gen1Seed, "gen1-seed", kAnySection, Any, "", "obsolete: warned about, not used"},
    {Key::Gen2Seed, "gen2-seed", kAnySection, Any, "", "obsolete: warned about, not used"},
    {Key::Gen3Seed, "gen3-seed", kAnySection, Any, "", "obsolete: warned about, not used"},
};

// True only when every row i holds Key i. For example, a row inserted out of place makes
// kKeys[i].id differ from i at the first shifted position.
constexpr bool inKeyOrder() {
  for (size_t i = 0; i < std::size(kKeys); ++i) {
    if (static_cast<size_t>(kKeys[i].id) != i) return false;
  }
  // Also demands exactly one row per enumerator up to Gen3Seed, so that no trailing row is missing
  // and none is extra.
  return static_cast<size_t>(Key::Gen3Seed) + 1 == std::size(kKeys);
}
static_assert(inKeyOrder(), "the key table lists every Key once, in the order of Key");

}  // namespace

// A readable name for each KeyType. Interval is named by its written form, `start..end`, rather
// than by a single word.
std::string_view keyTypeName(KeyType type) {
  switch (type) {
    case Boolean: return "boolean";
    case Integer: return "integer";
    case Time: return "time";
    case String: return "string";
    case FileName: return "file name";
    case Interval: return "`start..end`, each a time";
    case ParameterValue: return "parameter value";
    case Any: return "any";
  }
  // The switch has no default case, so only a value outside the listed enumerators reaches this
  // line; it falls back to the name of Any.
  return "any";
}

// The whole table, in Key order, for code that walks every key.
std::span<const ConfigKey> configKeys() { return kKeys; }

// Direct indexing, which is valid because inKeyOrder() holds for the table.
const ConfigKey& configKey(Key key) { return kKeys[static_cast<size_t>(key)]; }

// For a key with no placeholders. If the key's name has one, the delegated constructor throws
// std::logic_error, because no parts are given.
KeyName::KeyName(Key key) : KeyName(key, {}) {}

// Fills the placeholders left to right with `parts`, in order. Example: ModuleRng, "<module
// path>.rng-<local>", with parts {"net.host[0]", "2"}. The first pass appends "" and
// "net.host[0]", and i becomes 13. The second appends ".rng-" and "2", and i becomes 25, the
// name's length. The result is "net.host[0].rng-2".
KeyName::KeyName(Key key, std::initializer_list<std::string_view> parts) : key_(&configKey(key)) {
  const std::string_view name = key_->name;
  auto part = parts.begin();
  size_t i = 0;
  while (i < name.size()) {
    // Each pass copies the literal text up to the next '<', then the next part in place of the
    // whole placeholder.
    const size_t open = name.find('<', i);
    if (open == std::string_view::npos) break;
    // Too few parts is a fault in the calling code, not in the configuration, hence
    // std::logic_error rather than a kit::RuntimeError.
    if (part == parts.end())
      throw std::logic_error("configuration key `" + std::string(name) + "': a placeholder left unfilled");
    text_.append(name.substr(i, open - i)).append(*part++);
    // Resumes after the placeholder's closing '>', so the text inside the brackets never reaches
    // text_.
    i = name.find('>', open) + 1;
  }
  // Leftover parts are refused as well, so each placeholder takes exactly one part.
  if (part != parts.end())
    throw std::logic_error("configuration key `" + std::string(name) + "': more parts than placeholders");
  // Appends the literal tail after the last placeholder, such as ".enabled". When the name has no
  // placeholder at all, e.g. "network", this appends the whole name, since the loop broke with i
  // at 0.
  if (i < name.size()) text_.append(name.substr(i));
}

}  // namespace run
