/*
 * Test scaffolding that creates a unique directory with mkdtemp under TMPDIR (or /tmp) and removes
 * it recursively on destruction. Files are written and read by paths relative to that directory,
 * and an ini file is written and then loaded into a new configuration. Two guards restore the
 * working directory and an environment variable when they go out of scope.
 */
#include "tests/run/results/ResultFiles_helper.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "kit/Error.h"

namespace resultfiles {

ScratchDir::ScratchDir() {
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR is treated the same as an unset one.
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/zorvin-results-XXXXXX";
  // mkdtemp fills in the Xs inside pattern's own buffer, so pattern then holds the path that was
  // created.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing; a failed removal is ignored.
  std::filesystem::remove_all(root_, ec);
}

std::string ScratchDir::absolute(const std::string& name) const {
  // A leading '/' marks an absolute name, and anything else is taken relative to the root.
  return !name.empty() && name[0] == '/' ? name : path(name);
}

void ScratchDir::write(const std::string& rel, const std::string& text) const {
  const std::filesystem::path p(path(rel));
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out << text;
  // Checking the stream after writing catches both a failed open and a failed write.
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

std::string ScratchDir::read(const std::string& name) const {
  std::ifstream in(absolute(name), std::ios::binary);
  if (!in) return "<missing>";
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool ScratchDir::exists(const std::string& name) const {
  struct stat st;
  // lstat does not follow links, so a dangling symlink still counts as existing.
  return lstat(absolute(name).c_str(), &st) == 0;
}

std::unique_ptr<run::Config> loadConfig(const ScratchDir& dir, const std::string& rel, const std::string& ini) {
  dir.write(rel, ini);
  auto config = std::make_unique<run::Config>();
  config->readFile(dir.path(rel));
  return config;
}

// The old directory is captured in the initializer, before the change is made.
WorkingDirectory::WorkingDirectory(const std::string& dir) : previous_(std::filesystem::current_path()) {
  std::filesystem::current_path(dir);
}

WorkingDirectory::~WorkingDirectory() {
  std::error_code ec;
  std::filesystem::current_path(previous_, ec);
}

EnvironmentVariable::EnvironmentVariable(const char* name, const char* value) : name_(name) {
  const char* old = std::getenv(name);
  // The old value is copied because setenv may invalidate the pointer that getenv returned.
  hadValue_ = old != nullptr;
  if (hadValue_) previous_ = old;
  if (value != nullptr)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

EnvironmentVariable::~EnvironmentVariable() {
  if (hadValue_)
    setenv(name_.c_str(), previous_.c_str(), 1);
  else
    unsetenv(name_.c_str());
}

}  // namespace resultfiles
