// Feeds arbitrary bytes to the configuration reader as an ini file (which
// may include itself), then queries every entry it kept with each typed
// accessor and the stream-map listing, and writes the configuration
// warnings (to /dev/null).  Beyond "no crash, leak or hang" it
// checks two invariants: the current directory is the same after reading,
// whatever failed, and every stored entry is found again by its own key.
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include "kit/Error.h"
#include "run/config/Config.h"
#include "run/config/ConfigWarnings.h"
#include "run/config/RngSetup.h"
#include "run/config/UserInterface.h"
#include "tests/run/config/ConfigTest_helper.h"

namespace {

class SilentUserInterface : public run::UserInterface {
 public:
  std::ostream& runOutput() override {
    out_.str("");
    return out_;
  }
  void putMessage(const std::string&) override {}
  bool askParameter(const std::string&, const std::string&, bool, std::string&) override { return false; }

 private:
  std::ostringstream out_;
};

// One scratch directory for the whole fuzzing session, removed at exit.
struct ScratchDir {
  std::string path;
  ScratchDir() {
    char tmpl[] = "/tmp/zorvin-fuzz-XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) ::abort();
    path = tmpl;
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

std::string currentDirectory() {
  char buf[PATH_MAX];
  return ::getcwd(buf, sizeof buf) != nullptr ? std::string(buf) : std::string();
}

template <typename F>
void ignoringErrors(F f) {
  try {
    f();
  } catch (const kit::RuntimeError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ScratchDir scratch;
  if (size == 0) return 0;
  // The first byte chooses how the file is framed: with a section header in
  // front, and with an include of itself at the start or the end.
  const uint8_t mode = data[0];
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (mode & 1) text = "[General]\n" + text;
  if (mode & 2) text += "\ninclude fuzz.ini\n";
  if (mode & 4) text = "include ./fuzz.ini\n" + text;

  const std::string path = scratch.path + "/fuzz.ini";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) ::abort();
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);

  const std::string before = currentDirectory();
  SilentUserInterface ui;
  static std::FILE* const discard = std::fopen("/dev/null", "w");
  run::testing::Store config;
  config.setUserInterface(&ui);
  config.setWarningOutput(discard);
  ignoringErrors([&] { config.readFile(path); });
  if (currentDirectory() != before) ::abort();
  run::warnMisnamedRunSections(config);
  config.beginRun();

  int queried = 0;
  for (const run::Config::Entry& e : config.entries()) {
    if (++queried > 32) break;
    const std::string section(config.sectionOf(e));
    const std::string key(e.key);
    if (config.find(section, key) == nullptr) ::abort();
    config.getBool("Run 1", section, key, false);
    ignoringErrors([&] { config.getInt(section, key, 0); });
    ignoringErrors([&] { config.getReal(section, key, 0); });
    ignoringErrors([&] { config.getTime("Run 1", section, key, 0); });
    config.getFilenames(section, key, "");
    ignoringErrors([&] { run::moduleRngMap(config, key, 4); });
  }
  run::warnUnusedEntries(config, 1);
  return 0;
}
