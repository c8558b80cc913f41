// Scaffolding for the result-file tests: a scratch directory that is
// removed with its contents, ini files written into it and loaded into a
// configuration store, and a guard that changes the current directory for
// the default (cwd-relative) file names.
#ifndef ZORVIN_TESTS_RUN_RESULTFILES_HELPER_H_
#define ZORVIN_TESTS_RUN_RESULTFILES_HELPER_H_

#include <functional>
#include <memory>
#include <string>

#include "run/config/Config.h"
#include "tests/error_text.h"

namespace resultfiles {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& root() const { return root_; }
  // Absolute path of `rel` inside the directory.
  std::string path(const std::string& rel) const { return root_ + "/" + rel; }
  // Writes `text` to `rel`, creating the directories on the way.
  void write(const std::string& rel, const std::string& text) const;
  // The content of an absolute or relative-to-root path; "<missing>" when
  // it does not exist.
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;

 private:
  std::string absolute(const std::string& name) const;
  std::string root_;
};

// Writes `ini` to dir/<rel> and reads it into a new store.
std::unique_ptr<run::Config> loadConfig(const ScratchDir& dir, const std::string& rel, const std::string& ini);

using testsupport::errorOf;

// Changes the current directory for its lifetime.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::string& dir);
  ~WorkingDirectory();
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  std::string previous_;
};

// Sets or unsets environment variables for its lifetime.
class EnvironmentVariable {
 public:
  // value nullptr: unset.
  EnvironmentVariable(const char* name, const char* value);
  ~EnvironmentVariable();
  EnvironmentVariable(const EnvironmentVariable&) = delete;
  EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

 private:
  std::string name_;
  bool hadValue_;
  std::string previous_;
};

}  // namespace resultfiles

#endif  // ZORVIN_TESTS_RUN_RESULTFILES_HELPER_H_
