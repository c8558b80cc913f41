/*
 * Writes output vectors to the run's vector file. registerVector() creates and owns a Vector with
 * its id, enabled flag and time window read from the config. Each record() call drops values that
 * are disabled or outside the window, opens the file on the first accepted value, and writes the
 * vector's declaration line if it is not yet in the current file. It then formats the data line in
 * a preallocated buffer. startRun() bumps a file generation counter so that every vector is
 * declared again in the new file.
 */
#include "run/results/FileOutputVectorManager.h"

#include <charconv>

#include "kit/Error.h"
#include "run/config/Config.h"
#include "run/results/ResultFileName.h"
#include "run/results/ResultNumber.h"
#include "run/results/VectorWindow.h"

namespace run {

namespace {

// Vector data arrive in long bursts of short lines; a large buffer keeps
// the number of system calls low.
constexpr std::size_t kStreamBufferSize = 1 << 20;

}  // namespace

struct FileOutputVectorManager::Vector : kit::RegisteredVector {
  long id;
  std::string modulePath;
  std::string name;
  int tuple;
  bool enabled = true;
  VectorWindow window;
  unsigned long declaredIn = 0;  // file generation of the declaration line
};

FileOutputVectorManager::FileOutputVectorManager(const Config& config, int precision)
    : config_(config),
      precision_(precision),
      appendHost_(appendHostToFileNames(config)),
      file_("output vector file", kStreamBufferSize),
      // id, three numbers, separators and line end.
      line_(32 + 3 * (resultNumberMaxLength(precision) + 1) + 1) {}

FileOutputVectorManager::~FileOutputVectorManager() = default;

std::string FileOutputVectorManager::fileNameFor(int runNumber) const {
  return resultFileName(config_, runNumber, Key::OutputVectorFile, "zorvin.vec", appendHost_);
}

void FileOutputVectorManager::startRun(int runNumber) {
  file_.close();
  runNumber_ = runNumber;
  file_.setName(fileNameFor(runNumber));
  // The old file goes away, and with it every declaration line.
  ++fileGeneration_;
  removeOldFile("old output vector file", file_.name());
}

void FileOutputVectorManager::endRun() { file_.close(); }

kit::RegisteredVector* FileOutputVectorManager::registerVector(const std::string& modulePath, const std::string& name,
                                                               int tuple) {
  auto v = std::make_unique<Vector>();
  v->id = nextId_++;
  v->modulePath = modulePath;
  v->name = name;
  v->tuple = tuple;
  const std::string runSection = runSectionName(runNumber_);
  // Both lookups use the run set by the last startRun(). If parse() throws on a bad interval, the
  // vector was never stored and the unique_ptr frees it.
  v->enabled = config_.getBool(runSection, KeyName(Key::VectorEnabled, {modulePath, name}), true);
  const KeyName intervalKey(Key::VectorInterval, {modulePath, name});
  const std::string interval = config_.getString(runSection, intervalKey, "");
  if (!interval.empty()) v->window = VectorWindow::parse(intervalKey.text(), interval);
  Vector* vector = v.get();
  // The map owns each Vector, keyed by its own address, so deregisterVector() can find and free it
  // from the base pointer; the returned pointer is invalid after that.
  vectors_.emplace(vector, std::move(v));
  return vector;
}

void FileOutputVectorManager::deregisterVector(kit::RegisteredVector* vector) {
  vectors_.erase(static_cast<const Vector*>(vector));
}

void FileOutputVectorManager::declare(Vector& v) {
  file_.write(kit::strprintf("vector %ld  \"%s\"  \"%s\"  %d\n", v.id, v.modulePath.c_str(), v.name.c_str(), v.tuple));
  v.declaredIn = fileGeneration_;
}

bool FileOutputVectorManager::record(kit::RegisteredVector* vector, kit::SimTime t, double value) {
  return record(vector, t, &value, 1);
}

bool FileOutputVectorManager::record(kit::RegisteredVector* vector, kit::SimTime t, double value1, double value2) {
  const double values[2] = {value1, value2};
  return record(vector, t, values, 2);
}

bool FileOutputVectorManager::record(kit::RegisteredVector* vector, kit::SimTime t, const double* values, int count) {
  Vector& v = *static_cast<Vector*>(vector);
  // Rejected values return before the file is opened, which is how a run with no value in any
  // window leaves no file.
  if (!v.enabled || !v.window.contains(t)) return false;
  if (!file_.isOpen()) file_.open();
  // A new Vector has declaredIn 0 and the generation starts at 1, so a vector's first accepted
  // value in each file writes its declaration first.
  if (v.declaredIn != fileGeneration_) declare(v);
  // "<id>\t<time>\t<value>[\t<value>]\n", formatted in place: no allocation.
  char* const first = line_.data();
  char* const last = first + line_.size();
  char* p = std::to_chars(first, last, v.id).ptr;
  *p++ = '\t';
  p = formatResultNumber(p, last, t, precision_);
  for (int i = 0; i < count; ++i) {
    *p++ = '\t';
    p = formatResultNumber(p, last, values[i], precision_);
  }
  *p++ = '\n';
  // line_ holds an id and three numbers, which covers both the one-value and the two-value
  // callers.
  file_.write(first, static_cast<std::size_t>(p - first));
  return true;
}

}  // namespace run
