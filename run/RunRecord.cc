/*
 * Keeps the facts of one simulation run and renders them as a single JSON object. It covers
 * program and run identity, host, start time, wall time and event count. It also holds how the run
 * ended, the configuration files with their digests and the entries the run used, the random
 * number streams, the parameters and the result files. begin() resets the record and starts both
 * clocks; json() reads the steady clock again, so the wall time runs up to the moment of
 * rendering.
 */
#include "run/RunRecord.h"

#include <unistd.h>

#include <ctime>

#include "kit/Error.h"
#include "run/Config.h"
#include "run/JsonWriter.h"

namespace run {

namespace {

const char* statusName(RunRecord::Status s) {
  switch (s) {
    case RunRecord::Status::COMPLETED: return "completed";
    case RunRecord::Status::ERROR: return "error";
    case RunRecord::Status::INTERRUPTED: return "interrupted";
  }
  // A value outside the enumerators is reported as error.
  return "error";
}

// 2026-01-02T03:04:05.678Z
std::string utcText(std::chrono::system_clock::time_point t) {
  // 1500 ms past the epoch gives 1 whole second and the fraction .500.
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
  // The last byte stays zero, so a truncated name is still terminated; a failing call gives an
  // empty host.
  if (gethostname(name, sizeof name - 1) != 0) return std::string();
  return name;
}

void writeExit(JsonWriter& json, const RunRecord& r) {
  json.key("exit").beginObject().field("status", statusName(r.status));
  if (!r.stopReason.empty()) json.field("stop-reason", r.stopReason);
  if (r.status == RunRecord::Status::ERROR) json.field("error", r.error);
  json.endObject();
}

void writeConfiguration(JsonWriter& json, const Config& config, int runNumber, const std::vector<std::string>& sha256) {
  json.key("configuration").beginObject().key("files").beginArray();
  const std::vector<Config::File>& files = config.files();
  for (size_t i = 0; i < files.size(); ++i) {
    json.beginObject().field("name", files[i].name).field("path", files[i].absolutePath);
    // Digests pair with config.files() by index. A missing or empty one, as sha256OfFile() returns
    // for an unreadable file, is written as null.
    if (i < sha256.size() && !sha256[i].empty()) {
      json.field("sha256", sha256[i]);
    } else {
      json.key("sha256").null();
    }
    json.endObject();
  }
  json.endArray().key("entries").beginArray();
  // e->file indexes the same file list to give the entry's absolute path.
  for (const Config::Entry* e : config.usedEntries(runNumber)) {
    json.beginObject()
        .field("section", config.sectionOf(*e))
        .field("key", e->key)
        .field("value", e->rawValue)
        .field("file", files[e->file].absolutePath)
        .field("line", e->line)
        .endObject();
  }
  json.endArray().endObject();
}

void writeRng(JsonWriter& json, const RunRecord& r) {
  json.key("rng").beginObject().field("class", r.rngClass).key("streams").beginArray();
  for (size_t k = 0; k < r.seeds.size(); ++k) {
    json.beginObject()
        .field("stream", static_cast<long long>(k))
        .field("seed", static_cast<long long>(r.seeds[k].seed))
        .field("key", r.seeds[k].key)
        .field("configured", r.seeds[k].configured)
        .endObject();
  }
  json.endArray().endObject();
}

void writeResults(JsonWriter& json, const RunRecord& r) {
  json.key("results").beginObject().key("files").beginObject();
  for (const ResultFileUse& f : r.resultFiles) json.field(f.key, f.name);
  json.endObject().field("scalar-block", r.scalarBlock).endObject();
}

}  // namespace

// Replaces the whole record first, so nothing from a previous run survives, then stamps the run
// number and both clocks.
void RunRecord::begin(int run) {
  *this = RunRecord();
  runNumber = run;
  started = std::chrono::system_clock::now();
  // The steady clock times the run, unaffected by changes to the system clock, which only dates
  // the start.
  startedSteady = std::chrono::steady_clock::now();
}

std::string RunRecord::json(const Config& config, const std::vector<std::string>& sha256) const {
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - startedSteady;
  JsonWriter json;
  json.beginObject().field("format", 1);
  json.key("program").beginObject().field("name", "zorvinsim").field("version", ZORVIN_VERSION).endObject();
  json.field("run", runNumber).field("network", network).field("host", hostName());
  json.field("started", utcText(started)).field("wall-time", wall.count());
  json.field("events", events).field("simulated-time", simulatedTime);
  writeExit(json, *this);
  writeConfiguration(json, config, runNumber, sha256);
  writeRng(json, *this);
  json.key("parameters");
  parameters.writeJson(json);
  writeResults(json, *this);
  json.endObject();
  return json.text();
}

}  // namespace run
