#include "run/config/Config.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "kit/Error.h"
#include "run/config/ConfigWarnings.h"
#include "run/config/FileDigest.h"
#include "run/config/KeyPattern.h"
#include "run/config/UserInterface.h"
#include "run/config/ValueConversions.h"

namespace run {

namespace {

// A logical line holds at most this many characters: physical lines are
// read into a buffer of kLineBuffer characters (content plus terminator),
// and a buffer that fills to kLineLimit without a line end is refused.
constexpr size_t kLineBuffer = 1026;
constexpr size_t kLineLimit = 1024;
// The store's text is kept in blocks of this size (a logical line is far
// shorter, so a block holds many keys and values).
constexpr size_t kTextBlock = 64 * 1024;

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

uint32_t nameHash(std::string_view name) { return static_cast<uint32_t>(std::hash<std::string_view>()(name)); }

// Whether `name` is what runSectionName writes for some run, and which.
bool isRunSectionName(std::string_view name, int& runNumber) {
  constexpr std::string_view kPrefix = "Run ";
  if (name.substr(0, kPrefix.size()) != kPrefix) return false;
  const std::string_view digits = name.substr(kPrefix.size());
  const char* end = digits.data() + digits.size();
  const auto [stop, error] = std::from_chars(digits.data(), end, runNumber);
  // The round trip refuses leading zeros, "-0" and blanks; no run has a
  // negative number.
  return error == std::errc() && stop == end && runNumber >= 0 && runSectionName(runNumber) == name;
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

bool keyMatches(const Config::Entry& e, std::string_view key) {
  return e.key == key || (e.pattern != nullptr && e.pattern->matches(key));
}

}  // namespace

std::string runSectionName(int runNumber) { return kit::strprintf("Run %d", runNumber); }

// Reads one file, line by line, into the store.  Lives only for the
// duration of Config::readFile (and of nested includes).
class Config::Reader {
 public:
  Reader(Config& config, std::string name, int section)
      : config_(config), name_(std::move(name)), section_(section) {}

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
    throw kit::RuntimeError(
        kit::strprintf("Error reading `%s' line %d: %s", name_.c_str(), lineNumber_, reason.c_str()), nullptr);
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
    throw kit::RuntimeError(
        kit::strprintf("Cannot temporarily change to directory `%s' (does it exist?)", dir.c_str()), nullptr);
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

Config::Config() = default;
Config::~Config() = default;

void Config::readFile(const std::string& name) { Reader(*this, name, -1).read(); }

Config::Entry Config::newEntry(int section, int file, int line, bool oldWildcards, std::string_view key,
                               std::string_view raw, bool quoted) {
  Entry e;
  e.section = section;
  e.file = file;
  e.line = line;
  e.quoted = quoted;
  e.oldWildcards = oldWildcards;
  e.key = keep(key);
  e.rawValue = keep(raw);
  e.pattern = patternOf(e.key, oldWildcards);
  return e;
}

void Config::addOverride(std::string_view key, std::string_view value, int argument) {
  std::string_view raw;
  bool quoted;
  const char* refused = key.find('\0') != std::string_view::npos || value.find('\0') != std::string_view::npos
                            ? kNulRefused
                            : entryValue(value, raw, quoted);
  if (refused != nullptr) {
    throw kit::RuntimeError(kit::strprintf("Error reading the command line: `--%s=%s': %s",
                                           visibleText(key).c_str(), visibleText(value).c_str(), refused),
                            nullptr);
  }
  overrides_.push_back(newEntry(kCommandLine, kCommandLine, argument, false, trimBlanks(key), raw, quoted));
}

const std::string& Config::directoryOf(const Entry& e) const {
  static const std::string kCurrentDirectory;
  return e.fromCommandLine() ? kCurrentDirectory : files_[e.file].directory;
}

std::string_view Config::keep(std::string_view text) {
  if (text.empty()) return std::string_view();
  if (text.size() > textRoom_) {
    const size_t size = std::max(kTextBlock, text.size());
    textBlocks_.emplace_back(new char[size]);
    textFree_ = textBlocks_.back().get();
    textRoom_ = size;
  }
  std::memcpy(textFree_, text.data(), text.size());
  const std::string_view kept(textFree_, text.size());
  textFree_ += text.size();
  textRoom_ -= text.size();
  return kept;
}

const KeyPattern* Config::patternOf(std::string_view key, bool oldWildcards) {
  // Without these characters no construct can start: the key is plain.
  if (key.find_first_of("?*{[\\") == std::string_view::npos) return nullptr;
  auto& index = patternIndex_[oldWildcards ? 1 : 0];
  if (auto it = index.find(key); it != index.end()) return it->second;
  KeyPattern compiled = KeyPattern::compile(key, oldWildcards);
  // A '[' that opens no range leaves the key plain; such keys are not
  // indexed, as they are many in a large configuration and cheap to compile.
  if (compiled.isLiteral()) return nullptr;
  patterns_.push_back(std::make_unique<KeyPattern>(std::move(compiled)));
  index.emplace(key, patterns_.back().get());
  return patterns_.back().get();
}

size_t Config::sectionSlot(std::string_view name, uint32_t hash) const {
  const size_t mask = sectionSlots_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const SectionSlot& slot = sectionSlots_[i];
    if (slot.section == 0 || (slot.hash == hash && sections_[slot.section - 1].name == name)) return i;
  }
}

int Config::sectionIndex(std::string_view name) const {
  if (sectionSlots_.empty()) return -1;
  const SectionSlot& slot = sectionSlots_[sectionSlot(name, nameHash(name))];
  return static_cast<int>(slot.section) - 1;
}

int Config::addSection(std::string_view name, int file, int line) {
  int i = sectionIndex(name);
  if (i >= 0) return i;
  Section s;
  s.name = keep(name);
  s.file = file;
  s.line = line;
  s.runNumber = 0;
  s.isRun = isRunSectionName(s.name, s.runNumber);
  sections_.push_back(s);
  i = static_cast<int>(sections_.size()) - 1;
  indexSection(i);
  if (!s.isRun) commonSections_.push_back(i);
  return i;
}

void Config::indexSection(int section) {
  if (2 * sections_.size() > sectionSlots_.size()) {
    // Doubling keeps the table at most half full, so probes stay short.
    std::vector<SectionSlot> old(std::max<size_t>(16, 2 * sectionSlots_.size()), SectionSlot{0, 0});
    old.swap(sectionSlots_);
    for (const SectionSlot& slot : old) {
      if (slot.section != 0) sectionSlots_[sectionSlot(sections_[slot.section - 1].name, slot.hash)] = slot;
    }
  }
  const std::string_view name = sections_[section].name;
  const uint32_t hash = nameHash(name);
  sectionSlots_[sectionSlot(name, hash)] = SectionSlot{hash, static_cast<uint32_t>(section) + 1};
}

void Config::addEntry(Entry e) {
  const uint32_t index = static_cast<uint32_t>(entries_.size());
  Section& s = sections_[e.section];
  if (s.lastEntry == kNone) {
    s.firstEntry = index;
  } else {
    entries_[s.lastEntry].nextInSection = index;
  }
  s.lastEntry = index;
  entries_.push_back(e);
}

std::vector<std::string_view> Config::sectionNames() const {
  std::vector<std::string_view> names;
  names.reserve(sections_.size());
  for (const Section& s : sections_) names.push_back(s.name);
  return names;
}

void Config::markUsed(const Entry& e) const {
  if (e.usedBy != kStartUp) e.usedBy = usageStamp_;
  if (otherRunsLookups_ == 0 && e.readBy != kStartUp) e.readBy = usageStamp_;
}

void Config::markShadowed(const Entry& e) const {
  if (e.usedBy != kStartUp) e.usedBy = usageStamp_;
}

const Config::Entry* Config::findInSection(std::string_view section, std::string_view key) const {
  int s = sectionIndex(section);
  if (s < 0) return nullptr;
  for (uint32_t i = sections_[s].firstEntry; i != kNone; i = entries_[i].nextInSection) {
    if (keyMatches(entries_[i], key)) return &entries_[i];
  }
  return nullptr;
}

const Config::Entry* Config::findOverride(std::string_view key) const {
  for (const Entry& e : overrides_) {
    if (keyMatches(e, key)) return &e;
  }
  return nullptr;
}

const Config::Entry* Config::pick(const Entry* override, const Entry* inFiles) const {
  if (override == nullptr) {
    if (inFiles != nullptr) markUsed(*inFiles);
    return inFiles;
  }
  markUsed(*override);
  if (inFiles != nullptr) markShadowed(*inFiles);
  return override;
}

const Config::Entry* Config::find(std::string_view section, std::string_view key) const {
  return pick(findOverride(key), findInSection(section, key));
}

const Config::Entry* Config::find(std::string_view sectionA, std::string_view sectionB,
                                  std::string_view key) const {
  const Entry* inFiles = findInSection(sectionA, key);
  if (inFiles == nullptr) inFiles = findInSection(sectionB, key);
  return pick(findOverride(key), inFiles);
}

void Config::matchSuffix(const Entry& e, std::string_view prefix, std::string_view marker,
                         std::vector<SuffixMatch>& result) const {
  size_t at = e.key.rfind(marker);
  if (at == std::string_view::npos) return;
  std::string_view head = e.key.substr(0, at);
  bool match = head == prefix;
  if (!match) {
    // Compiling here is cheap and rare: only keys containing the marker.
    // A malformed head (unmatched brace) was already refused when the
    // whole key compiled, so this cannot throw for a stored entry.
    match = KeyPattern::compile(head, e.oldWildcards).matches(prefix);
  }
  if (match) {
    markUsed(e);
    result.push_back(SuffixMatch{&e, std::string(e.key.substr(at + marker.size()))});
  }
}

std::vector<Config::SuffixMatch> Config::findWithSuffix(std::string_view section, std::string_view prefix,
                                                        std::string_view marker) const {
  std::vector<SuffixMatch> result;
  if (marker.empty()) return result;
  // The overrides stand before every entry of the section, so a caller
  // that takes the first match of a suffix takes theirs.
  for (const Entry& e : overrides_) matchSuffix(e, prefix, marker, result);
  int s = sectionIndex(section);
  if (s < 0) return result;
  for (uint32_t i = sections_[s].firstEntry; i != kNone; i = entries_[i].nextInSection)
    matchSuffix(entries_[i], prefix, marker, result);
  return result;
}

void Config::beginRun() {
  // Stamps count up from 1; 0 is "never found" and kStartUp is kept apart.
  usageStamp_ = usageStamp_ == kStartUp || usageStamp_ + 1 == kStartUp ? 1 : usageStamp_ + 1;
}

std::vector<const Config::Entry*> Config::entriesOfRun(int runNumber) const {
  std::vector<uint32_t> found;
  auto collect = [&](int section) {
    for (uint32_t i = sections_[section].firstEntry; i != kNone; i = entries_[i].nextInSection) found.push_back(i);
  };
  for (int section : commonSections_) collect(section);
  const int runSection = sectionIndex(runSectionName(runNumber));
  if (runSection >= 0) collect(runSection);
  std::sort(found.begin(), found.end());  // store order
  std::vector<const Entry*> result;
  result.reserve(overrides_.size() + found.size());
  for (const Entry& e : overrides_) result.push_back(&e);
  for (uint32_t i : found) result.push_back(&entries_[i]);
  return result;
}

std::vector<const Config::Entry*> Config::unusedEntries(int runNumber) const {
  std::vector<const Entry*> unused = entriesOfRun(runNumber);
  std::erase_if(unused, [this](const Entry* e) { return e->usedBy == kStartUp || e->usedBy == usageStamp_; });
  return unused;
}

void Config::writeConsole(const std::string& text) const {
  if (ui_ != nullptr) {
    ui_->runOutput() << text;
    ui_->runOutput().flush();
  } else {
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
  }
}

bool Config::toBool(const Entry* e, const std::string& key, bool def) const {
  if (e == nullptr || e->rawValue.empty()) return def;
  bool v;
  if (parseBool(e->rawValue, v)) return v;
  writeConsole(kit::strprintf(
      "Entry [%s]/%s=: `%s' is not a valid bool value, use true/false,on/off, yes/no or 0/1\n",
      std::string(sectionOf(*e)).c_str(), key.c_str(), std::string(e->rawValue).c_str()));
  return def;
}

// A numeric conversion whose failure is an error naming section, key and
// value: a silently wrong limit or seed would spoil a study unnoticed.
// `scan` gives the length of the number that `parse` reads, for the warning
// about text after it (nullptr: the conversion reads the whole value).
template <typename T>
T Config::convertOrFail(const Entry* e, const std::string& key, T def, bool (*parse)(std::string_view, T&),
                        size_t (*scan)(std::string_view), const char* what) const {
  if (e == nullptr || e->rawValue.empty()) return def;
  T v;
  if (!parse(e->rawValue, v)) {
    throw kit::RuntimeError(kit::strprintf("Entry [%s]/%s=: `%s' is not a valid %s value",
                                           std::string(sectionOf(*e)).c_str(), key.c_str(),
                                           std::string(e->rawValue).c_str(), what));
  }
  if (scan != nullptr && !e->trailingTextReported) {
    const size_t used = scan(e->rawValue);
    if (used < e->rawValue.size()) {
      e->trailingTextReported = true;
      warnTrailingText(*this, *e, used);
    }
  }
  return v;
}

long Config::toInt(const Entry* e, const std::string& key, long def) const {
  return convertOrFail<long>(e, key, def, parseInt, scanInt, "integer");
}

double Config::toReal(const Entry* e, const std::string& key, double def) const {
  return convertOrFail<double>(e, key, def, parseReal, scanReal, "real");
}

// parseTime accepts only a value that is wholly a time, so nothing is ever
// left over to warn about.  Every time key is a limit, where 0 means none
// and a negative time would mean nothing at all.
double Config::toTime(const Entry* e, const std::string& key, double def) const {
  const double v = convertOrFail<double>(e, key, def, parseTime, nullptr, "time");
  if (v < 0 && e != nullptr)
    throw kit::RuntimeError(kit::strprintf("Configuration error: %s=%s: a time limit cannot be negative",
                                           key.c_str(), std::string(e->rawValue).c_str()));
  return v;
}

std::string Config::toString(const Entry* e, const std::string& def) const {
  if (e == nullptr || e->value().empty()) return def;
  return std::string(e->value());
}

std::string Config::toFilenames(const Entry* e, const std::string& def) const {
  if (e == nullptr) return def;
  return resolveFilenames(e->value(), directoryOf(*e));
}

bool Config::getBool(const std::string& section, const std::string& key, bool def) const {
  return toBool(find(section, key), key, def);
}
long Config::getInt(const std::string& section, const std::string& key, long def) const {
  return toInt(find(section, key), key, def);
}
double Config::getReal(const std::string& section, const std::string& key, double def) const {
  return toReal(find(section, key), key, def);
}
double Config::getTime(const std::string& section, const std::string& key, double def) const {
  return toTime(find(section, key), key, def);
}
std::string Config::getString(const std::string& section, const std::string& key, const std::string& def) const {
  return toString(find(section, key), def);
}
std::string Config::getRaw(const std::string& section, const std::string& key, const std::string& def) const {
  const Entry* e = find(section, key);
  return e != nullptr ? std::string(e->rawValue) : def;
}
std::string Config::getFilenames(const std::string& section, const std::string& key,
                                 const std::string& def) const {
  return toFilenames(find(section, key), def);
}

bool Config::getBool(const std::string& a, const std::string& b, const std::string& key, bool def) const {
  return toBool(find(a, b, key), key, def);
}
long Config::getInt(const std::string& a, const std::string& b, const std::string& key, long def) const {
  return toInt(find(a, b, key), key, def);
}
double Config::getReal(const std::string& a, const std::string& b, const std::string& key, double def) const {
  return toReal(find(a, b, key), key, def);
}
double Config::getTime(const std::string& a, const std::string& b, const std::string& key, double def) const {
  return toTime(find(a, b, key), key, def);
}
std::string Config::getString(const std::string& a, const std::string& b, const std::string& key,
                              const std::string& def) const {
  return toString(find(a, b, key), def);
}
std::string Config::getRaw(const std::string& a, const std::string& b, const std::string& key,
                           const std::string& def) const {
  const Entry* e = find(a, b, key);
  return e != nullptr ? std::string(e->rawValue) : def;
}
std::string Config::getFilenames(const std::string& a, const std::string& b, const std::string& key,
                                 const std::string& def) const {
  return toFilenames(find(a, b, key), def);
}

// ---- lookups of the key table ----------------------------------------------

namespace {

// The key's section, after checking that the accessor reads its type.
std::string sectionOfKey(const KeyName& key, KeyType type, KeyType alsoType = KeyType::Any) {
  const ConfigKey& k = key.key();
  if (k.type != type && (alsoType == KeyType::Any || k.type != alsoType))
    throw std::logic_error("configuration key `" + std::string(k.name) + "' is of type " +
                           std::string(keyTypeName(k.type)) + ", not " + std::string(keyTypeName(type)));
  return std::string(k.section);
}

}  // namespace

const Config::Entry* Config::find(const KeyName& key) const { return find(key.key().section, key.text()); }
const Config::Entry* Config::find(const std::string& runSection, const KeyName& key) const {
  return find(runSection, key.key().section, key.text());
}

std::vector<Config::SuffixMatch> Config::findWithSuffix(Key key, std::string_view modulePath) const {
  const ConfigKey& k = configKey(key);
  const size_t afterFirst = k.name.find('>') + 1;
  const std::string_view marker = k.name.substr(afterFirst, k.name.find('<', afterFirst) - afterFirst);
  return findWithSuffix(k.section, modulePath, marker);
}

bool Config::getBool(const KeyName& key, bool def) const {
  return getBool(sectionOfKey(key, KeyType::Boolean), key.text(), def);
}
long Config::getInt(const KeyName& key, long def) const {
  return getInt(sectionOfKey(key, KeyType::Integer), key.text(), def);
}
double Config::getTime(const KeyName& key, double def) const {
  return getTime(sectionOfKey(key, KeyType::Time), key.text(), def);
}
std::string Config::getString(const KeyName& key, const std::string& def) const {
  return getString(sectionOfKey(key, KeyType::String, KeyType::Interval), key.text(), def);
}
std::string Config::getFilenames(const KeyName& key, const std::string& def) const {
  return getFilenames(sectionOfKey(key, KeyType::FileName), key.text(), def);
}
bool Config::getBool(const std::string& runSection, const KeyName& key, bool def) const {
  return getBool(runSection, sectionOfKey(key, KeyType::Boolean), key.text(), def);
}
long Config::getInt(const std::string& runSection, const KeyName& key, long def) const {
  return getInt(runSection, sectionOfKey(key, KeyType::Integer), key.text(), def);
}
double Config::getTime(const std::string& runSection, const KeyName& key, double def) const {
  return getTime(runSection, sectionOfKey(key, KeyType::Time), key.text(), def);
}
std::string Config::getString(const std::string& runSection, const KeyName& key, const std::string& def) const {
  return getString(runSection, sectionOfKey(key, KeyType::String, KeyType::Interval), key.text(), def);
}
std::string Config::getFilenames(const std::string& runSection, const KeyName& key, const std::string& def) const {
  return getFilenames(runSection, sectionOfKey(key, KeyType::FileName), key.text(), def);
}

}  // namespace run
