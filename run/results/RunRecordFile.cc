/*
 * Ties a run's RunRecord to its output file. startRun names the file and resets the record, the
 * run session fills record(), and endRun digests the run's result files, serializes the record and
 * appends it as one line. The recording_ flag lets endRun append nothing unless a run was started
 * since the last append.
 */
#include "run/results/RunRecordFile.h"

#include "run/config/Config.h"
#include "run/config/ConfigKeys.h"
#include "run/config/FileDigest.h"
#include "run/results/ResultFileName.h"

namespace run {

RunRecordFile::RunRecordFile(const Config& config)
    : config_(config), appendHost_(appendHostToFileNames(config)), file_("run record file") {}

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
  if (!recording_) return;
  recording_ = false;
  // The run has closed its result files; the record file is still to be
  // written and cannot hold its own digest.
  record_.resultSha256.clear();
  for (const ResultFileUse& f : record_.resultFiles) {
    // The record file's own entry gets an empty digest, because its line is not yet appended when
    // digests are taken.
    const bool self = f.key == configKey(Key::OutputRunRecordFile).name;
    record_.resultSha256.push_back(self ? std::string() : sha256OfFile(f.name));
  }
  const std::string line = record_.json(config_) + "\n";
  file_.open();
  try {
    file_.append(line);
  } catch (...) {
    // The file is closed before the append's exception is rethrown, so a failed write does not
    // leave it open.
    file_.close();
    throw;
  }
  file_.close();
}

}  // namespace run
