/*
 * Writes one JSON run record per run to the file that the output-run-record-file key names for
 * that run. startRun names the file and starts a fresh record; endRun appends the record's line
 * and closes the file.
 */
#include "run/RunRecordFile.h"

#include "run/Config.h"
#include "run/ResultFileName.h"

namespace run {

RunRecordFile::RunRecordFile(const Config& config)
    : config_(config), appendHost_(appendHostToFileNames(config)), file_("run record file") {}

// True when looking up the key for the run's own section yields a non-empty file list; a run
// without one has no record.
bool RunRecordFile::recordsRun(int runNumber) const {
  return !config_.getFilenames(runSectionName(runNumber), Key::OutputRunRecordFile, "").empty();
}

std::string RunRecordFile::fileNameFor(int runNumber) const {
  return resultFileName(config_, runNumber, Key::OutputRunRecordFile, "", appendHost_);
}

void RunRecordFile::startRun(int runNumber) {
  file_.setName(fileNameFor(runNumber));
  record_.begin(runNumber);
  recording_ = true;
}

void RunRecordFile::endRun() {
  // recording_ turns endRun into a no-op unless startRun came first, and a second endRun for the
  // same run writes nothing.
  if (!recording_) return;
  recording_ = false;
  const std::string line = record_.json(config_) + "\n";
  file_.open();
  // The file is closed even when the append throws, and the error is then passed on to the caller
  // unchanged.
  try {
    file_.append(line);
  } catch (...) {
    file_.close();
    throw;
  }
  file_.close();
}

}  // namespace run
