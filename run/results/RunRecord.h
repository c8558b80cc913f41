// RunRecord: what produced one run and how it ended, gathered while the run
// goes and written as one JSON object on one line (format 1):
//
//   {"format": 1,
//    "program": {"name": "zorvinsim", "version": <project version>},
//    "run": <run number>, "network": <network type asked for>,
//    "host": <host name>, "started": <UTC start, ISO 8601 with ms>,
//    "wall-time": <seconds from the run's start to its record>,
//    "events": <events handled>, "simulated-time": <seconds at the end>,
//    "exit": {"status": "completed" | "error" | "interrupted",
//             "ended": <how the run ended, one word of RunEnding.h>,
//             "stop-reason": <the stop reason shown>   (when one was shown)
//             "error": <the first error message shown> (status "error")},
//    "configuration": {
//       "files": [{"name": <as written>, "path": <absolute>,
//                  "sha256": <hex digest of the bytes the run parsed>}, ...],
//       "sections": [{"name", "file" (absolute path), "line" (of its first
//                     header), "run": N (only for the section of run N)}],
//       "entries": [{"section", "key", "value" (as written, quotes kept),
//                    "file" (absolute path), "line",
//                    "read": <a lookup of this run found it>}, ...]},
//    "rng": {"class": <rng-class>, "class-entry": <entry> | null,
//            "num-rngs": <n>, "num-rngs-entry": <entry> | null,
//            "streams": [{"stream": k, "seed": s, "key": "seed-k-mt",
//                         "entry": <entry that set it> | null (automatic)}],
//            "mappings": [{"modules": <folded path>, "count": <modules>,
//                          "local": k, "global": g, "entry": <entry>}]},
//    "design-values": "open"   (only when the run opened the network's design
//                               values; their configured values are
//                               marked "input" in "parameters"),
//    "parameters": [see ParameterSummary::writeJson],
//    "results": {"files": {<key>: <file name>, ...},
//                "sha256": {<key>: <hex digest of the file when the record
//                           was written> | null (no such file), ...},
//                "scalar-block": <the run appended its scalar block>}}
//
// An <entry> is {"section", "key", "value", "file", "line"} as in
// `entries`; null says no entry set the value (the default, or the automatic
// seed).  `sections` lists every section of the store, so a reader sees the
// run sections as the program reads them; `entries` every entry of the
// sections the run reads (the common sections and its own section, not the
// other runs'), in store order, so that a record stays proportional to the
// configuration a run can see.  `read` is true when a lookup of this run
// found the entry, or a start-up lookup made for every run (Config's read
// record): the start-up check of the output file against every run's
// result files does not count.  A reader refuses a record whose "format"
// it does not know.  The format number, the top-level and exit keys and
// the status words come from tools/zorvin/formats/run-record.json (as
// formats/RunRecordSchema.h).  Fields the run never reached (a run that failed before
// its network was built has no parameters, no streams) are empty, not
// guessed.  The digests of the result files are of the files as they
// stand once the run has closed them (every key of "files" but the record
// file itself, which cannot hold its own digest): a file that several runs
// append to has the digest of what it held after this run.
#ifndef ZORVIN_RUN_RUNRECORD_H_
#define ZORVIN_RUN_RUNRECORD_H_

#include <chrono>
#include <string>
#include <vector>

#include "run/config/Config.h"
#include "run/config/RngSetup.h"
#include "run/results/ParameterSummary.h"
#include "run/results/ResultFileName.h"
#include "run/results/RngMapSummary.h"
#include "run/results/RunEnding.h"

namespace run {

struct RunRecord {
  enum class Status { COMPLETED, ERROR, INTERRUPTED };

  int runNumber = 0;
  std::string network;
  std::chrono::system_clock::time_point started;
  std::chrono::steady_clock::time_point startedSteady;
  std::string rngClass;
  const Config::Entry* rngClassEntry = nullptr;
  int numRngs = 0;
  const Config::Entry* numRngsEntry = nullptr;
  std::vector<StreamSeed> seeds;
  RngMapSummary mappings;
  ParameterSummary parameters;
  long events = 0;
  double simulatedTime = 0;
  Status status = Status::COMPLETED;
  std::string stopReason;
  std::string error;
  std::vector<ResultFileUse> resultFiles;
  // Per resultFiles entry: the file's digest, empty when there is none (no
  // such file, or the record file itself).
  std::vector<std::string> resultSha256;
  bool scalarBlock = false;

  // Clears everything and notes the start time of run `runNumber`.
  void begin(int runNumber);
  // The record as one line of JSON (no line end), with the digest of each
  // configuration file as the store read it (Config::File::sha256).
  std::string json(const Config& config) const;
};

}  // namespace run

#endif  // ZORVIN_RUN_RUNRECORD_H_
