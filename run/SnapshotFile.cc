#include "run/SnapshotFile.h"

#include "run/ResultFileName.h"

namespace run {

// At each run's start, hands the run's snapshot file name (zorvin.sna unless configured, host
// appended if asked) to removeOldFile.
SnapshotFile::SnapshotFile(const Config& config) : config_(config), appendHost_(appendHostToFileNames(config)) {}

void SnapshotFile::startRun(int runNumber) {
  removeOldFile("old snapshot file", resultFileName(config_, runNumber, "snapshot-file", "zorvin.sna", appendHost_));
}

}  // namespace run
