// Config, reading: ini files with their includes, and the command line's
// overrides, into the store (the contract is in Config.h).
#include "run/config/Config.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "kit/Error.h"
#include "run/config/FileDigest.h"
#include "run/config/ValueConversions.h"

namespace run {

namespace {

// A logical line holds at most this many characters: physical lines are
// read into a buffer of kLineBuffer characters (content plus terminator),
// and a buffer that fills to kLineLimit without a line end is refused.
constexpr size_t kLineBuffer = 1026;
constexpr size_t kLineLimit = 1024;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string currentDirectory() {
  std::string buf(PATH_MAX, '\0');
  if (::getcwd(buf.data(), buf.size()) == nullptr) return std::string();
  buf.resize(std::char_traits<char>::length(buf.c_str()));
  return buf;
}

std::string directoryPart(const std::string& absolutePath) {
  size_t slash = absolutePath.find_last_of('/');
  return slash == std::string::npos ? std::string("./") : absolutePath.substr(0, slash + 1);
}

// The file's identity for the include-cycle check: its resolved path, so
// that two spellings of one file are recognised.
std::string canonicalPath(const std::string& absolutePath) {
  char* real = ::realpath(absolutePath.c_str(), nullptr);
  if (real == nullptr) return absolutePath;
  std::string s(real);
  ::free(real);
  return s;
}

// The value of an entry after its '=': leading blanks skipped; a quoted
// value runs to the next quote and keeps it (the rest of the line is
// ignored), any other to the first ';' or '#', trailing blanks removed.
// Returns the reason a value is refused, or nullptr.
const char* entryValue(std::string_view rest, std::string_view& raw, bool& quoted) {
  size_t b = 0;
  while (b < rest.size() && isBlank(rest[b])) ++b;
  rest = rest.substr(b);
  quoted = !rest.empty() && rest[0] == '"';
  if (quoted) {
    const size_t close = rest.find('"', 1);
    if (close == std::string_view::npos) return "no closing quote";
    raw = rest.substr(0, close + 1);
    return nullptr;
  }
  raw = rest.substr(0, rest.find_first_of(";#"));
  while (!raw.empty() && isBlank(raw.back())) raw.remove_suffix(1);
  return nullptr;
}

constexpr const char* kNulRefused = "a NUL byte (character 0) is not allowed";

// The text with every NUL byte written \0, for a message that shows it.
std::string visibleText(std::string_view text) {
  std::string shown;
  for (char c : text) {
    if (c == '\0') {
      shown += "\\0";
    } else {
      shown += c;
    }
  }
  return shown;
}

}  // namespace

// Reads one file, line by line, into the store.  Lives only for the
// duration of Config::readFile (and of nested includes).
class Config::Reader {
 public:
  Reader(Config& config, std::string name, int section) : config_(config), name_(std::move(name)), section_(section) {}

  void read();
  // Whether read() got as far as opening the file.
  bool opened() const { return opened_; }

 private:
  // Reads one logical line into line_; false at end of file.
  bool readLogicalLine(std::FILE* f);
  void processLine(std::string_view line);
  void include(std::string_view rest);
  void sectionHeader(std::string_view line);
  void entry(std::string_view line);
  [[noreturn]] void fail(const std::string& reason) const {
    throw kit::RuntimeError(kit::strprintf("Error reading `%s' line %d: %s", name_.c_str(), lineNumber_,
                                           reason.c_str()),
                            nullptr);
  }

  Config& config_;
  std::string name_;  // as written where it was named
  int section_;       // current section (-1: none yet)
  int file_ = -1;
  int lineNumber_ = 0;
  bool oldWildcards_ = false;
  bool opened_ = false;
  std::string line_;
  std::string bytes_;  // every byte read so far, for the file's digest
};

void Config::Reader::read() {
  std::FILE* f = std::fopen(name_.c_str(), "r");
  if (f == nullptr) throw kit::RuntimeError(kit::strprintf("Cannot open ini file `%s'", name_.c_str()), nullptr);
  opened_ = true;
  struct Closer {
    std::FILE* f;
    ~Closer() { std::fclose(f); }
  } closer{f};

  File file;
  file.name = name_;
  if (!name_.empty() && name_[0] == '/') {
    file.absolutePath = name_;
  } else {
    file.absolutePath = currentDirectory() + "/" + name_;
  }
  file.directory = directoryPart(file.absolutePath);
  const std::string identity = canonicalPath(file.absolutePath);
  config_.files_.push_back(std::move(file));
  file_ = static_cast<int>(config_.files_.size()) - 1;

  config_.reading_.push_back(identity);
  struct Unmark {
    std::vector<std::string>& v;
    ~Unmark() { v.pop_back(); }
  } unmark{config_.reading_};

  while (readLogicalLine(f)) processLine(line_);
  // The digest of what was parsed, not of the file when a record is
  // written: an include edited in between must not lend its new text.
  config_.files_[file_].sha256 = sha256OfBytes(bytes_);
}

bool Config::Reader::readLogicalLine(std::FILE* f) {
  line_.clear();
  bool gotAny = false;
  for (;;) {
    // One physical line, at most kLineBuffer - 1 - line_.size() characters,
    // as a fixed buffer would take it.
    const size_t room = kLineBuffer - 1 - line_.size();
    size_t taken = 0;
    int c = EOF;
    while (taken < room && (c = std::getc(f)) != EOF) {
      line_ += static_cast<char>(c);
      bytes_ += static_cast<char>(c);
      ++taken;
      if (c == '\n') break;
    }
    if (taken == 0) return gotAny;
    gotAny = true;
    ++lineNumber_;
    if (line_.size() >= kLineLimit && line_.back() != '\n') fail("line too long, sorry");
    while (!line_.empty() && (line_.back() == '\n' || line_.back() == '\r')) line_.pop_back();
    if (line_.empty() || line_.back() != '\\') return true;
    line_.pop_back();  // continued: the next physical line is appended as it is
  }
}

void Config::Reader::processLine(std::string_view line) {
  size_t start = 0;
  while (start < line.size() && isBlank(line[start])) ++start;
  line = line.substr(start);

  if (line.substr(0, 16) == "#% old-wildcards") {
    config_.writeConsole(kit::strprintf("\n*** Turned on old-wildcards mode for `%s'.\n\n", name_.c_str()));
    oldWildcards_ = true;
    return;
  }
  if (line.empty() || line[0] == '#' || line[0] == ';') return;
  // Every text the store keeps ends at its first NUL for the C functions
  // that take it: a key or value holding one would be read cut short.
  if (line.find('\0') != std::string_view::npos) fail(kNulRefused);
  if (line.size() > 7 && line.substr(0, 7) == "include" && isBlank(line[7])) {
    include(line.substr(8));
    return;
  }
  if (line[0] == '[') {
    sectionHeader(line);
    return;
  }
  entry(line);
}

void Config::Reader::include(std::string_view rest) {
  size_t b = 0;
  while (b < rest.size() && isBlank(rest[b])) ++b;
  size_t e = b;
  while (e < rest.size() && !isBlank(rest[e])) ++e;
  const std::string name(rest.substr(b, e - b));

  const std::string dir = config_.files_[file_].directory;
  // The cycle check comes first: it needs no directory change and must
  // stop a file that includes itself before it recurses.
  std::string target = (!name.empty() && name[0] == '/') ? name : dir + name;
  std::string identity = canonicalPath(target);
  for (const std::string& open : config_.reading_) {
    if (open == identity) fail(kit::strprintf("include cycle: `%s' is already being read", name.c_str()));
  }

  const std::string previous = currentDirectory();
  if (previous.empty()) throw kit::RuntimeError("Cannot get the name of current directory", nullptr);
  if (::chdir(dir.c_str()) != 0)
    throw kit::RuntimeError(kit::strprintf("Cannot temporarily change to directory `%s' (does it exist?)", dir.c_str()),
                            nullptr);
  Reader nested(config_, name, section_);
  try {
    nested.read();
  } catch (...) {
    // Best effort: the original error is the one worth reporting.
    if (::chdir(previous.c_str()) != 0) {
    }
    // Its message names only the file it could not open: where the include
    // stands goes beside it, on the warning output.
    if (!nested.opened()) {
      std::fprintf(config_.warnings_, "%s:%d: error: the ini file `%s' included here cannot be opened\n",
                   config_.files_[file_].name.c_str(), lineNumber_, name.c_str());
      std::fflush(config_.warnings_);
    }
    throw;
  }
  if (::chdir(previous.c_str()) != 0)
    throw kit::RuntimeError(kit::strprintf("Cannot change back to directory `%s'", previous.c_str()), nullptr);
}

void Config::Reader::sectionHeader(std::string_view line) {
  size_t close = line.find(']');
  if (close == std::string_view::npos) fail("missing ']'");
  const std::string_view name = line.substr(1, close - 1);
  if (name.empty()) fail("section name should not be empty");
  section_ = config_.addSection(name, file_, lineNumber_);
}

void Config::Reader::entry(std::string_view line) {
  if (section_ < 0) fail("no section header (e.g. [General]) seen yet");
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) fail("line must have the form key=value");
  std::string_view key = line.substr(0, eq);
  while (!key.empty() && isBlank(key.back())) key.remove_suffix(1);
  if (key.empty()) fail("line must have the form key=value");

  std::string_view raw;
  bool quoted;
  if (const char* refused = entryValue(line.substr(eq + 1), raw, quoted)) fail(refused);
  // An invalid pattern is reported without file and line.
  config_.addEntry(config_.newEntry(section_, file_, lineNumber_, oldWildcards_, key, raw, quoted));
}

void Config::readFile(const std::string& name) { Reader(*this, name, -1).read(); }

void Config::addOverride(std::string_view key, std::string_view value, int argument) {
  std::string_view raw;
  bool quoted;
  const char* refused = key.find('\0') != std::string_view::npos || value.find('\0') != std::string_view::npos
                            ? kNulRefused
                            : entryValue(value, raw, quoted);
  if (refused != nullptr) {
    throw kit::RuntimeError(kit::strprintf("Error reading the command line: `--%s=%s': %s", visibleText(key).c_str(),
                                           visibleText(value).c_str(), refused),
                            nullptr);
  }
  overrides_.push_back(newEntry(kCommandLine, kCommandLine, argument, false, trimBlanks(key), raw, quoted));
}

}  // namespace run
