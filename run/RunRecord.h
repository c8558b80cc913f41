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
//             "stop-reason": <the stop reason shown>   (when one was shown)
//             "error": <the first error message shown> (status "error")},
//    "configuration": {
//       "files": [{"name": <as written>, "path": <absolute>,
//                  "sha256": <hex digest, null when unreadable>}, ...],
//       "entries": [{"section", "key", "value" (as written, quotes kept),
//                    "file" (absolute path), "line"}, ...]},
//    "rng": {"class": <rng-class>,
//            "streams": [{"stream": k, "seed": s, "key": "seed-k-mt",
//                         "configured": <from that key, else automatic>}]},
//    "parameters": [see ParameterSummary::writeJson],
//    "results": {"files": {<key>: <file name>, ...},
//                "scalar-block": <the run appended its scalar block>}}
//
// `entries` are the entries of the common sections and of the run's own
// section that a lookup found, at start-up or in this run, in store order:
// each says where a value the run used came from.  A reader refuses a
// record whose "format" it does not know.  Fields the run never reached
// (a run that failed before its network was built has no parameters, no
// streams) are empty, not guessed.
#ifndef ZORVIN_RUN_RUNRECORD_H_
#define ZORVIN_RUN_RUNRECORD_H_

#include <chrono>
#include <string>
#include <vector>

#include "run/ParameterSummary.h"
#include "run/ResultFileName.h"
#include "run/RngSetup.h"

namespace run {

class Config;

struct RunRecord {
  enum class Status { COMPLETED, ERROR, INTERRUPTED };

  int runNumber = 0;
  std::string network;
  std::chrono::system_clock::time_point started;
  std::chrono::steady_clock::time_point startedSteady;
  std::string rngClass;
  std::vector<StreamSeed> seeds;
  ParameterSummary parameters;
  long events = 0;
  double simulatedTime = 0;
  Status status = Status::COMPLETED;
  std::string stopReason;
  std::string error;
  std::vector<ResultFileUse> resultFiles;
  bool scalarBlock = false;

  // Clears everything and notes the start time of run `runNumber`.
  void begin(int runNumber);
  // The record as one line of JSON (no line end).  `sha256` holds the
  // digest of each of the configuration's files, in the store's order.
  std::string json(const Config& config, const std::vector<std::string>& sha256) const;
};

}  // namespace run

#endif  // ZORVIN_RUN_RUNRECORD_H_
