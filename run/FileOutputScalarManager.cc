/*
 * Appends each run's scalars to the run's scalar file. The file is opened at the first scalar, and
 * the run line is written once per run just before it.
 */
#include "run/FileOutputScalarManager.h"

#include "kit/Error.h"
#include "kit/Module.h"
#include "run/ResultFileName.h"

namespace run {

FileOutputScalarManager::FileOutputScalarManager(const Config& config, int precision)
    : config_(config),
      precision_(precision),
      appendHost_(appendHostToFileNames(config)),
      file_("output scalar file", 0) {}

void FileOutputScalarManager::startRun(int runNumber, const std::string& networkName) {
  file_.close();
  runNumber_ = runNumber;
  networkName_ = networkName;
  // Reset so the next run's block gets its own run line even when the file name is unchanged.
  runLineWritten_ = false;
  file_.setName(resultFileName(config_, runNumber, "output-scalar-file", "zorvin.sca", appendHost_));
}

void FileOutputScalarManager::endRun() { file_.close(); }

void FileOutputScalarManager::recordScalar(const kit::Module* module, const char* name, double value) {
  // A null module is written with an empty path.
  recordScalar(module != nullptr ? module->fullPath() : std::string(), name, value);
}

void FileOutputScalarManager::recordScalar(const std::string& modulePath, const char* name, double value) {
  // A scalar recorded after endRun() reopens the file and appends to the
  // run's block.
  if (!file_.isOpen()) file_.open();
  if (!runLineWritten_) {
    file_.write(kit::strprintf("run %d \"%s\"\n", runNumber_, networkName_.c_str()));
    runLineWritten_ = true;
  }
  // For path net.host, name count and value 42, the line reads scalar "net.host", a tab, "count",
  // a tab, 42.
  file_.write(kit::strprintf("scalar \"%s\" \t\"%s\" \t%.*g\n", modulePath.c_str(),
                             name != nullptr ? name : "(null)", precision_, value));
}

}  // namespace run
