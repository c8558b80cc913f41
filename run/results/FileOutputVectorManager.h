// FileOutputVectorManager: writes the modules' output vectors to the vector
// file, one text line per recorded value.
//
// One manager serves the whole program invocation.  Vector ids come from a
// counter that starts at 0 and is never reset, so the ids in a file need
// not start at 0 (the second run's vectors continue where the first run's
// stopped).  Each vector's `enabled` flag and time window are read when it
// is registered, with the lookup "Run <n>" then `OutVectors`, under the key
// "<module path>.<vector name>.enabled" / ".interval".
//
// File life cycle: startRun() closes any open file, resolves the name
// (`output-vector-file`, default "zorvin.vec") and deletes the old file (a
// device or pipe given as the name is kept and written into);
// the file is created, for appending, only when the run records its first
// value in a window, so a run that records nothing leaves no file.  A
// vector's declaration line precedes its first data line in each file.
// Lines go through a large stdio buffer and nothing is flushed per line.
//
// Every failure is a kit::RuntimeError: "Cannot open output file `%s'",
// "Cannot write output vector file `%s'" (also for a failure that shows
// only when the buffer is flushed at close), "Cannot remove old output
// vector file `%s': %s", and the two interval errors.  After a write
// failure was reported, closing the broken file raises nothing more.
#ifndef ZORVIN_RUN_FILEOUTPUTVECTORMANAGER_H_
#define ZORVIN_RUN_FILEOUTPUTVECTORMANAGER_H_

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "kit/OutputManager.h"
#include "run/results/ResultFile.h"

namespace run {

class Config;

class FileOutputVectorManager : public kit::OutputVectorManager {
 public:
  // `precision`: significant digits of every number in the file
  // (`output-vector-precision`, read once at program start).  Reads
  // `fname-append-host` once.
  FileOutputVectorManager(const Config& config, int precision);
  ~FileOutputVectorManager() override;
  FileOutputVectorManager(const FileOutputVectorManager&) = delete;
  FileOutputVectorManager& operator=(const FileOutputVectorManager&) = delete;

  // The name the file of run `runNumber` has; raises the host-name error
  // (see ResultFileName.h).
  std::string fileNameFor(int runNumber) const;
  // Before the modules are initialised.  Closes the previous file, resolves
  // the name for this run and deletes the old file.
  void startRun(int runNumber);
  // After finish(), or after the error that ended the run: closes the file,
  // reporting a failed flush or close.
  void endRun();

  // The file name resolved by the last startRun() (empty before).
  const std::string& fileName() const { return file_.name(); }

  kit::RegisteredVector* registerVector(const std::string& modulePath, const std::string& name, int tuple) override;
  void deregisterVector(kit::RegisteredVector* vector) override;
  bool record(kit::RegisteredVector* vector, kit::SimTime t, double value) override;
  bool record(kit::RegisteredVector* vector, kit::SimTime t, double value1, double value2) override;

 private:
  struct Vector;

  void declare(Vector& v);
  bool record(kit::RegisteredVector* vector, kit::SimTime t, const double* values, int count);

  const Config& config_;
  const int precision_;
  const bool appendHost_;
  int runNumber_ = 0;
  long nextId_ = 0;
  // Incremented whenever the old file is deleted; a vector is declared in
  // the current file when its declaredIn equals it.
  unsigned long fileGeneration_ = 1;
  ResultFile file_;
  // One data line; sized at construction for the precision.
  std::vector<char> line_;
  std::unordered_map<const Vector*, std::unique_ptr<Vector>> vectors_;
};

}  // namespace run

#endif  // ZORVIN_RUN_FILEOUTPUTVECTORMANAGER_H_
