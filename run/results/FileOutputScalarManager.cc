#include "run/results/FileOutputScalarManager.h"

#include <cstdio>

#include "kit/Error.h"
#include "kit/Module.h"
#include "run/results/ResultFileName.h"
#include "run/results/ResultNumber.h"

namespace run {

FileOutputScalarManager::FileOutputScalarManager(const Config& config, int precision)
    : config_(config),
      precision_(precision),
      appendHost_(appendHostToFileNames(config)),
      number_(resultNumberMaxLength(precision)),
      file_("output scalar file") {}

FileOutputScalarManager::~FileOutputScalarManager() {
  try {
    endRun();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
  }
}

std::string FileOutputScalarManager::fileNameFor(int runNumber) const {
  return resultFileName(config_, runNumber, Key::OutputScalarFile, "zorvin.sca", appendHost_);
}

void FileOutputScalarManager::startRun(int runNumber, const std::string& networkName) {
  endRun();
  runNumber_ = runNumber;
  networkName_ = networkName;
  runLineWritten_ = false;
  appendedBlock_ = false;
  file_.setName(fileNameFor(runNumber));
}

void FileOutputScalarManager::endRun() {
  if (!file_.isOpen()) return;
  // Taken out first: a block that failed is not offered again.
  const std::string block = std::move(block_);
  block_.clear();
  try {
    if (!block.empty()) {
      file_.append(block);
      appendedBlock_ = true;
    }
  } catch (...) {
    file_.close();
    throw;
  }
  file_.close();
}

void FileOutputScalarManager::recordScalar(const kit::Module* module, const char* name, double value) {
  recordScalar(module != nullptr ? module->fullPath() : std::string(), name, value);
}

void FileOutputScalarManager::recordScalar(const std::string& modulePath, const char* name, double value) {
  // Opened at the first scalar, so that a file that cannot be opened is
  // reported where the scalar is recorded.  A scalar recorded after endRun()
  // reopens the file and continues the run's block.
  if (!file_.isOpen()) file_.open();
  if (!runLineWritten_) {
    block_ += kit::strprintf("run %d \"%s\"\n", runNumber_, networkName_.c_str());
    runLineWritten_ = true;
  }
  char* const first = number_.data();
  char* const end = formatResultNumber(first, first + number_.size(), value, precision_);
  block_ += kit::strprintf("scalar \"%s\" \t\"%s\" \t", modulePath.c_str(), name != nullptr ? name : "(null)");
  block_.append(first, end);
  block_ += '\n';
}

}  // namespace run
