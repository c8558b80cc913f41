// SnapshotFile: the snapshot file of a run.  This program never writes
// snapshots, so the only thing a run does with the file is delete the old
// one at run start (after the vector and scalar managers' run start), so
// that no stale snapshot is mistaken for one of this run.
#ifndef ZORVIN_RUN_SNAPSHOTFILE_H_
#define ZORVIN_RUN_SNAPSHOTFILE_H_

#include <string>

namespace run {

class Config;

class SnapshotFile {
 public:
  // Reads `fname-append-host` once.
  explicit SnapshotFile(const Config& config);

  // The name `snapshot-file` (default "zorvin.sna") resolves to for the
  // run; raises the host-name error (see ResultFileName.h).
  std::string fileNameFor(int runNumber) const;
  // Resolves the name for the run and deletes the file; raises "Cannot
  // remove old snapshot file `%s': %s" or the host-name error.
  void startRun(int runNumber);

 private:
  const Config& config_;
  const bool appendHost_;
};

}  // namespace run

#endif  // ZORVIN_RUN_SNAPSHOTFILE_H_
