/*
 * Assembles the run record. begin() resets a RunRecord and stamps its start. json() writes one
 * object holding the program, run and timing fields, the exit, the configuration, the random
 * streams and mappings, the folded parameters and the result files. Each helper writes one key and
 * its value into the object json() has open, so the call order in json() is the key order of the
 * record.
 */
#include "run/results/RunRecord.h"

#include <unistd.h>

#include <ctime>

#include "formats/RunRecordSchema.h"
#include "kit/Error.h"
#include "run/config/Config.h"
#include "run/config/ConfigKeys.h"
#include "run/config/DesignValues.h"
#include "run/results/JsonWriter.h"
#include "run/results/RunEnding.h"

namespace run {

namespace {

// The record's version, top-level keys, exit keys and status words come
// from the format's description (tools/zorvin/formats/run-record.json),
// which the Python reader reads too.
namespace key = formats::run_record::key;
namespace exit_key = formats::run_record::exit_key;
namespace status = formats::run_record::status;

// A status outside the enumerators is written as the error word.
const char* statusName(RunRecord::Status s) {
  switch (s) {
    case RunRecord::Status::COMPLETED: return status::kCompleted;
    case RunRecord::Status::ERROR: return status::kError;
    case RunRecord::Status::INTERRUPTED: return status::kInterrupted;
  }
  return status::kError;
}

// 2026-01-02T03:04:05.678Z
std::string utcText(std::chrono::system_clock::time_point t) {
  // The milliseconds are split into whole seconds for gmtime_r and a three-digit remainder, so
  // 61042 ms gives seconds 61 and the suffix ".042Z".
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  return kit::strprintf("%s.%03dZ", text, static_cast<int>(ms % 1000));
}

std::string hostName() {
  char name[256] = {};
  // One byte less than the zeroed buffer is offered, so a truncated name still ends with a zero; a
  // failing call yields an empty host.
  if (gethostname(name, sizeof name - 1) != 0) return std::string();
  return name;
}

void writeExit(JsonWriter& json, const RunRecord& r) {
  json.key(key::kExit).beginObject().field(exit_key::kStatus, statusName(r.status));
  // The ended word comes from the same status plus the stop reason; the stop reason is written
  // only when one was shown, and the error text only for an error status.
  json.field(exit_key::kEnded, RunEnding::classify(r.status == RunRecord::Status::ERROR,
                                                   r.status == RunRecord::Status::INTERRUPTED, r.stopReason));
  if (!r.stopReason.empty()) json.field(exit_key::kStopReason, r.stopReason);
  if (r.status == RunRecord::Status::ERROR) json.field(exit_key::kError, r.error);
  json.endObject();
}

// The fields that say where an entry stands, inside the object being
// written.  An override, whose section is named "command line", belongs to
// no file: file and line are null, and "command-line" holds its position
// among the arguments.
void writeEntryFields(JsonWriter& json, const Config& config, const Config::Entry& e) {
  json.field("section", config.sectionOf(e)).field("key", e.key).field("value", e.rawValue);
  if (e.fromCommandLine()) {
    // For a command-line override, line holds its position among the arguments rather than a file
    // line.
    json.key("file").null().key("line").null().field("command-line", e.line);
  } else {
    json.field("file", config.files()[e.file].absolutePath).field("line", e.line);
  }
}

// `name` and the entry behind a value, null when no entry set it.
void writeSource(JsonWriter& json, std::string_view name, const Config& config, const Config::Entry* e) {
  json.key(name);
  if (e == nullptr) {
    json.null();
    return;
  }
  json.beginObject();
  writeEntryFields(json, config, *e);
  json.endObject();
}

void writeFiles(JsonWriter& json, const Config& config) {
  json.key("files").beginArray();
  for (const Config::File& f : config.files()) {
    json.beginObject().field("name", f.name).field("path", f.absolutePath);
    // A file with no digest gets an explicit null, so every file object carries the same keys.
    if (!f.sha256.empty()) {
      json.field("sha256", f.sha256);
    } else {
      json.key("sha256").null();
    }
    json.endObject();
  }
  json.endArray();
}

void writeConfiguration(JsonWriter& json, const Config& config, int runNumber) {
  json.key(key::kConfiguration).beginObject();
  writeFiles(json, config);
  json.key("sections").beginArray();
  for (const Config::Section& s : config.sections()) {
    json.beginObject().field("name", s.name).field("file", config.files()[s.file].absolutePath).field("line", s.line);
    if (s.isRun) json.field("run", s.runNumber);
    json.endObject();
  }
  json.endArray().key("entries").beginArray();
  // Only this run's entries are listed, each with whether the run read it.
  for (const Config::Entry* e : config.entriesOfRun(runNumber)) {
    json.beginObject();
    writeEntryFields(json, config, *e);
    json.field("read", config.readInRun(*e)).endObject();
  }
  json.endArray().endObject();
}

void writeRng(JsonWriter& json, const Config& config, const RunRecord& r) {
  json.key(key::kRng).beginObject().field("class", r.rngClass);
  writeSource(json, "class-entry", config, r.rngClassEntry);
  json.field("num-rngs", r.numRngs);
  writeSource(json, "num-rngs-entry", config, r.numRngsEntry);
  json.key("streams").beginArray();
  // The stream number written is the index in seeds.
  for (size_t k = 0; k < r.seeds.size(); ++k) {
    json.beginObject()
        .field("stream", static_cast<long long>(k))
        .field("seed", static_cast<long long>(r.seeds[k].seed))
        .field("key", r.seeds[k].key);
    writeSource(json, "entry", config, r.seeds[k].entry);
    json.endObject();
  }
  json.endArray().key("mappings").beginArray();
  for (const RngMapSummary::Line& m : r.mappings.lines()) {
    json.beginObject()
        .field("modules", m.modules)
        .field("count", static_cast<long long>(m.count))
        .field("local", m.local)
        .field("global", m.global);
    writeSource(json, "entry", config, m.entry);
    json.endObject();
  }
  json.endArray().endObject();
}

void writeResults(JsonWriter& json, const RunRecord& r) {
  json.key(key::kResults).beginObject().key("files").beginObject();
  for (const ResultFileUse& f : r.resultFiles) json.field(f.key, f.name);
  json.endObject().key("sha256").beginObject();
  for (size_t i = 0; i < r.resultFiles.size(); ++i) {
    // The run record file gets no digest entry. Every other file gets its digest, or null when
    // resultSha256 is shorter or holds an empty text at its index; the two lists are matched by
    // position.
    if (r.resultFiles[i].key == configKey(Key::OutputRunRecordFile).name) continue;
    json.key(r.resultFiles[i].key);
    if (i < r.resultSha256.size() && !r.resultSha256[i].empty()) {
      json.value(r.resultSha256[i]);
    } else {
      json.null();
    }
  }
  json.endObject().field("scalar-block", r.scalarBlock).endObject();
}

}  // namespace

// Assigning a default record clears every field of the previous run, mappings and parameters
// included, before the start is stamped.
void RunRecord::begin(int run) {
  *this = RunRecord();
  runNumber = run;
  started = std::chrono::system_clock::now();
  // The steady clock measures the wall time in json(), unaffected by changes to the system clock;
  // the system clock gives only the started timestamp.
  startedSteady = std::chrono::steady_clock::now();
}

std::string RunRecord::json(const Config& config) const {
  // Wall time is measured up to this call.
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - startedSteady;
  JsonWriter json;
  json.beginObject().field(key::kFormat, formats::run_record::kVersion);
  json.key(key::kProgram).beginObject().field("name", "zorvinsim").field("version", ZORVIN_VERSION).endObject();
  json.field(key::kRun, runNumber).field(key::kNetwork, network).field(key::kHost, hostName());
  json.field(key::kStarted, utcText(started)).field(key::kWallTime, wall.count());
  json.field(key::kEvents, events).field(key::kSimulatedTime, simulatedTime);
  writeExit(json, *this);
  writeConfiguration(json, config, runNumber);
  writeRng(json, config, *this);
  // Only a run that opened the design values says so: the records of every
  // other run stay as they were.
  if (designValuesText(config, runNumber) == "open") json.field(key::kDesignValues, "open");
  json.key(key::kParameters);
  // writeJson() writes the array itself, so only the key is written here.
  parameters.writeJson(json);
  writeResults(json, *this);
  json.endObject();
  return json.text();
}

}  // namespace run
