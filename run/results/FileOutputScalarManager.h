// FileOutputScalarManager: writes the scalars recorded by modules to the
// scalar file.
//
// The file is never truncated: every run appends a block that opens with
// the line `run <n> "<network>"`, written just before the run's first
// scalar, so a run that records no scalar adds nothing.  startRun()
// resolves the name for the run (`output-scalar-file`, default
// "zorvin.sca"); the file is opened for appending at the first scalar of the
// run, the run's lines are kept in memory, and endRun() appends them as one
// block (BlockAppendFile): the file gets the whole block or stays exactly as
// it was, and blocks of processes sharing the file never interleave.
//
// Every failure is a kit::RuntimeError: "Cannot open output file `%s'" (at
// the first scalar), "Cannot write output scalar file `%s'" (at endRun(),
// after the file was rolled back).  A block that failed is dropped.  Lines
// recorded after endRun() are appended at the next startRun() or when the
// manager is destroyed.
#ifndef ZORVIN_RUN_FILEOUTPUTSCALARMANAGER_H_
#define ZORVIN_RUN_FILEOUTPUTSCALARMANAGER_H_

#include <string>
#include <vector>

#include "kit/OutputManager.h"
#include "run/results/BlockAppendFile.h"

namespace run {

class Config;

class FileOutputScalarManager : public kit::OutputScalarManager {
 public:
  // `precision`: significant digits of the values
  // (`output-scalar-precision`, read once at program start, at most
  // kMaxResultPrecision).  Reads `fname-append-host` once.
  FileOutputScalarManager(const Config& config, int precision);
  // Appends lines still held; a failure can only go to stderr here.
  ~FileOutputScalarManager() override;
  FileOutputScalarManager(const FileOutputScalarManager&) = delete;
  FileOutputScalarManager& operator=(const FileOutputScalarManager&) = delete;

  // The name the file of run `runNumber` has; raises the host-name error
  // (see ResultFileName.h).
  std::string fileNameFor(int runNumber) const;

  // Before the modules are initialised; `networkName` goes into the run
  // line.
  void startRun(int runNumber, const std::string& networkName);
  // Appends the run's block and closes the file.
  void endRun();

  const std::string& fileName() const { return file_.name(); }
  // Whether the run started last has appended its block to the file.
  bool appendedBlock() const { return appendedBlock_; }

  // Writes the module's full path with the value; name nullptr is written
  // as "(null)".
  void recordScalar(const kit::Module* module, const char* name, double value) override;
  // The same for a module given by its full path.
  void recordScalar(const std::string& modulePath, const char* name, double value);

 private:
  const Config& config_;
  const int precision_;
  const bool appendHost_;
  int runNumber_ = 0;
  std::string networkName_;
  bool runLineWritten_ = false;
  bool appendedBlock_ = false;
  std::string block_;         // the run's lines not yet in the file
  std::vector<char> number_;  // one formatted value
  BlockAppendFile file_;
};

}  // namespace run

#endif  // ZORVIN_RUN_FILEOUTPUTSCALARMANAGER_H_
