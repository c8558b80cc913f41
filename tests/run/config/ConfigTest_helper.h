// Test support for the configuration tests: a scratch directory for ini
// files, a stdio stream read back as text, and a console stand-in that
// records what the run set-up writes and answers prompts from a script.
#ifndef ZORVIN_TESTS_RUN_CONFIGTEST_HELPER_H_
#define ZORVIN_TESTS_RUN_CONFIGTEST_HELPER_H_

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run/config/Config.h"
#include "run/config/UserInterface.h"

namespace run::testing {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zorvin-config-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // Writes `text` to path()/name (creating subdirectories); returns the full path.
  std::string write(const std::string& name, const std::string& text) const {
    std::filesystem::path p = std::filesystem::path(path_) / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }

 private:
  std::string path_;
};

// A stdio stream whose text the test reads back, such as the store's
// warning output.
class CapturedStream {
 public:
  CapturedStream() : file_(::open_memstream(&buffer_, &size_)) {
    if (file_ == nullptr) throw std::runtime_error("open_memstream failed");
  }
  ~CapturedStream() {
    std::fclose(file_);
    std::free(buffer_);
  }
  CapturedStream(const CapturedStream&) = delete;
  CapturedStream& operator=(const CapturedStream&) = delete;

  std::FILE* file() const { return file_; }
  // Everything written so far.
  std::string text() {
    std::fflush(file_);
    return std::string(buffer_, size_);
  }

 private:
  char* buffer_ = nullptr;
  size_t size_ = 0;
  std::FILE* file_;
};

class FakeUserInterface : public UserInterface {
 public:
  std::ostream& runOutput() override { return out; }
  void putMessage(const std::string& text) override { messages.push_back(text); }
  bool askParameter(const std::string& prompt, const std::string& defaultValue, bool hasDefault,
                    std::string& answer) override {
    prompts.push_back(prompt);
    defaults.push_back(hasDefault ? defaultValue : std::string("<none>"));
    if (answers.empty()) return false;
    answer = answers.front();
    answers.pop_front();
    return true;
  }

  std::ostringstream out;
  std::vector<std::string> messages;
  std::vector<std::string> prompts;
  std::vector<std::string> defaults;
  std::deque<std::string> answers;
};

// The store with its lookups by any section and key text open, for the
// tests of the store itself (the program reads keys only through the key
// table).
class Store : public Config {
 public:
  using Config::find;
  using Config::findWithSuffix;
  using Config::getBool;
  using Config::getFilenames;
  using Config::getInt;
  using Config::getRaw;
  using Config::getReal;
  using Config::getString;
  using Config::getTime;
};

// Reads `text` as the file `name` in a fresh directory into `config`.
inline std::string readIni(Config& config, const TempDir& dir, const std::string& text,
                           const std::string& name = "test.ini") {
  std::string path = dir.write(name, text);
  config.readFile(path);
  return path;
}

}  // namespace run::testing

#endif  // ZORVIN_TESTS_RUN_CONFIGTEST_HELPER_H_
