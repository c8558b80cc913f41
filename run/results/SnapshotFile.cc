/*
 * Resolves each run's snapshot file name (default zorvin.sna) and deletes any file of that name
 * when the run starts.
 */
#include "run/results/SnapshotFile.h"

#include "run/results/ResultFileName.h"

namespace run {

SnapshotFile::SnapshotFile(const Config& config) : config_(config), appendHost_(appendHostToFileNames(config)) {}

std::string SnapshotFile::fileNameFor(int runNumber) const {
  return resultFileName(config_, runNumber, Key::SnapshotFile, "zorvin.sna", appendHost_);
}

void SnapshotFile::startRun(int runNumber) { removeOldFile("old snapshot file", fileNameFor(runNumber)); }

}  // namespace run
