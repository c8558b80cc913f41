// RunRecordFile: the file of run records, `output-run-record-file`, that a
// run with the key writes its RunRecord to: one JSON object per line (JSON
// Lines), appended at the end of the run.
//
// The key is a per-run file name like the other result files (run section,
// then `General`; relative to the ini file holding the entry;
// `fname-append-host`), and the run's file takes part in the check that no
// two result files of a run are one file.  Without the key, or with an
// empty value, a run writes no record and touches no file.  The file is
// never truncated: like the scalar file it collects a record per run, of
// this and of later invocations, each appended whole (BlockAppendFile), so
// runs of several processes may share one file and a record is never cut.
//
// Life cycle, per run: startRun() before anything of the run is done (the
// record notes the start time), the run session fills in record() as the run
// goes, endRun() after the network is deleted appends the line.  The
// SHA-256 of each configuration file is that of the bytes the store parsed
// (Config::File::sha256), so a file edited after it was read cannot lend
// the record a digest of text the run never used.
//
// Failures are kit::RuntimeErrors: "Cannot open output file `%s'", "Cannot
// write run record file `%s'" (the file is left as it was before the run).
#ifndef ZORVIN_RUN_RUNRECORDFILE_H_
#define ZORVIN_RUN_RUNRECORDFILE_H_

#include <string>
#include <vector>

#include "run/results/BlockAppendFile.h"
#include "run/results/RunRecord.h"

namespace run {

class Config;

class RunRecordFile {
 public:
  // Reads `fname-append-host` once.
  explicit RunRecordFile(const Config& config);

  // Whether run `runNumber` writes a record: the key gives a name.
  bool recordsRun(int runNumber) const;
  // Its file name; raises the host-name error (see ResultFileName.h).
  std::string fileNameFor(int runNumber) const;

  void startRun(int runNumber);
  // Between startRun() and endRun().
  bool recording() const { return recording_; }
  RunRecord& record() { return record_; }
  // Appends the record of the run started last, if any.
  void endRun();

 private:
  const Config& config_;
  const bool appendHost_;
  bool recording_ = false;
  RunRecord record_;
  BlockAppendFile file_;
};

}  // namespace run

#endif  // ZORVIN_RUN_RUNRECORDFILE_H_
