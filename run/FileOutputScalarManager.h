// FileOutputScalarManager: writes the scalars recorded by modules to the
// scalar file.
//
// The file is never truncated: every run appends a block that opens with
// the line `run <n> "<network>"`, written just before the run's first
// scalar, so a run that records no scalar adds nothing.  startRun()
// closes any open file and resolves the name for the run
// (`output-scalar-file`, default "zorvin.sca"); the file is opened for
// appending at the first scalar of the run and closed by endRun().  Lines go
// through a buffered stream; nothing is flushed per line.
//
// Every failure is a kit::RuntimeError: "Cannot open output file `%s'",
// "Cannot write output scalar file `%s'" (also for a failure that shows
// only when the file is flushed at close).  After a write failure was
// reported, closing the broken file raises nothing more.
#ifndef ZORVIN_RUN_FILEOUTPUTSCALARMANAGER_H_
#define ZORVIN_RUN_FILEOUTPUTSCALARMANAGER_H_

#include <string>

#include "kit/OutputManager.h"
#include "run/ResultFile.h"

namespace run {

class Config;

class FileOutputScalarManager : public kit::OutputScalarManager {
 public:
  // `precision`: significant digits of the values
  // (`output-scalar-precision`, read once at program start).  Reads
  // `fname-append-host` once.
  FileOutputScalarManager(const Config& config, int precision);
  FileOutputScalarManager(const FileOutputScalarManager&) = delete;
  FileOutputScalarManager& operator=(const FileOutputScalarManager&) = delete;

  // Before the modules are initialised; `networkName` goes into the run
  // line.
  void startRun(int runNumber, const std::string& networkName);
  // Closes the file, reporting a failed flush or close.
  void endRun();

  const std::string& fileName() const { return file_.name(); }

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
  ResultFile file_;
};

}  // namespace run

#endif  // ZORVIN_RUN_FILEOUTPUTSCALARMANAGER_H_
