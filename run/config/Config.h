// Config: the configuration store, read once at start-up from one or more
// ini files and only queried afterwards.
//
// It holds the files read (name as written, absolute path and directory),
// the sections in order of first appearance, and every entry in reading
// order (entries of an included file stand at the place of the include
// line).  Duplicate keys stay; a lookup in a section returns the first
// entry of that section, in store order, whose key equals the queried
// string or whose key pattern matches it.
//
// Two-section lookups search section A and fall back to section B only when
// A has no matching entry at all (an entry with an empty value is found).
//
// Cost.  Reading is linear in the size of the files and the store's memory
// proportional to it: a section is found through a hash index; the text of
// every key and value is kept once, in the store's own buffer, and entries
// and sections hand out views of it (valid as long as the store); a key is
// compiled into a pattern only when it holds a wildcard construct, and
// equal wildcard keys share one pattern.  A lookup scans only the entries
// of the sections it names.
//
// Usage record.  Every lookup marks the entry it finds.  Lookups before the
// first beginRun() are start-up lookups, and the entries they find count as
// used by every run; after it, a lookup counts for the run begun last.
// unusedEntries(N) lists what run N left unread (the warnings).
//
// Read record.  For the run record, readInRun(e) says whether the run begun
// last read the entry: one of its own lookups found it, or a start-up lookup
// made for every run (the start-up options).  Start-up lookups made while a
// LookupsForOtherRuns lives (the check of the output file against every
// run's result files) count only for the usage record: they would otherwise
// make every run look as if it had read another run's file keys.
//
// Typed accessors return the given default when nothing is found (or the
// value is empty, for the conversions that say so).  Every reading error is
// a kit::RuntimeError with the exact text of the format's rules:
//   "Cannot open ini file `%s'"
//   "Error reading `%s' line %d: %s" (line too long, missing ']', ...)
//   "unmatched '}' in expression" (a key pattern with '{' and no '}')
//   the three directory errors of an include line
// An include cycle is refused with "Error reading `%s' line %d: include
// cycle: `%s' is already being read" (the including file and line, and the
// name on the include line), so a file never recurses into itself.  An
// included file that cannot be opened raises the "Cannot open ini file"
// error as any file does; the line "<file>:<line>: error: the ini file
// `%s' included here cannot be opened" names the include on the warning
// output beside it.  A line other than a comment that holds a NUL byte is
// refused ("Error reading `%s' line %d: a NUL byte (character 0) is not
// allowed"), and so is an override that holds one.
//
// getInt and getTime refuse a value that does not parse (kit::RuntimeError
// "Entry [%s]/%s=: `%s' is not a valid integer value" / "... time value",
// section, key, raw value), and getReal likewise ("... real value"): a
// silently wrong limit or seed would spoil a study.  Text after the number
// of an integer or real value is ignored, with a warning (ConfigWarnings)
// the first time the entry is converted.  A time that is not finite does
// not parse; a negative one is refused by getTime with "Configuration
// error: %s=%s: a time limit cannot be negative" (key, raw value): every
// time key is a limit.  getBool does not fail: it prints
// the invalid-bool line on the console output and gives the default.
//
// Overrides.  addOverride() adds an entry from the command line
// ("--KEY=VALUE") that belongs to no file and no section: every lookup, in
// whatever section, tries the overrides first, in the order given, and
// only then the files' entries.  So an override wins over the run section,
// `General`, `Parameters` and the rest alike.  The entry that the lookup
// would have found without it is shadowed: it counts as used for the
// warnings (so it draws no "was not used" warning) but not as read by the
// run (the run record shows the override as the source).  An override
// counts as used like any entry; one that no lookup of a run found is
// among that run's unusedEntries().  Its value is read as an entry line's
// value (quotes kept in the raw value, ';' or '#' ends an unquoted one),
// its key compiled as a pattern; file names in it are relative to the
// current directory.  An override has file and section kCommandLine;
// sectionOf() names it kCommandLineName.
//
// Reading an include switches the process's current directory to the
// including file's directory for the duration of the include and restores
// it afterwards, also when the include fails.
//
// The code follows these concepts: the store, its sections and lookups and
// the usage record in Config.cc; reading files and overrides in
// ConfigReader.cc; the typed values in ConfigValues.cc.
#ifndef ZORVIN_RUN_CONFIG_H_
#define ZORVIN_RUN_CONFIG_H_

#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "run/config/ConfigKeys.h"

namespace run {

class KeyPattern;
class UserInterface;

// "Run %d": the section of per-run overrides.
std::string runSectionName(int runNumber);

class Config {
 public:
  // Links of the per-section chains; kNone ends a chain.
  static constexpr uint32_t kNone = UINT32_MAX;
  // The file and section of an override, and the name sectionOf() gives it.
  static constexpr int kCommandLine = -1;
  static constexpr std::string_view kCommandLineName = "command line";

  struct Entry {
    std::string_view key;       // as written, trailing blanks removed
    std::string_view rawValue;  // the value as written (quotes kept)
    const KeyPattern* pattern;  // nullptr: a plain key, found by equality
    int section;
    int file;
    int line;  // of an override: its position among the arguments, from 1
    bool quoted;
    bool oldWildcards;  // key compiled in old-wildcard mode
    // Kept by the store: the next entry of the same section, the usage
    // record, and whether the trailing-text warning was given.
    uint32_t nextInSection = kNone;
    mutable uint32_t usedBy = 0;
    mutable uint32_t readBy = 0;
    mutable bool trailingTextReported = false;

    // For a quoted value, the text between the quotes.
    std::string_view value() const { return quoted ? rawValue.substr(1, rawValue.size() - 2) : rawValue; }
    bool fromCommandLine() const { return file == kCommandLine; }
  };
  struct Section {
    std::string_view name;
    int file;  // where its first header stands
    int line;
    // Whether the name is a run section as "Run %d" writes it, and its run.
    bool isRun;
    int runNumber;
    uint32_t firstEntry = kNone;  // chain of its entries, in store order
    uint32_t lastEntry = kNone;
  };
  struct File {
    std::string name;  // as written on the command line or the include line
    std::string absolutePath;
    std::string directory;  // ends with '/'
    std::string sha256;     // of the bytes parsed; set once the file is read whole
  };
  // An entry found by a suffix listing, with the key text after the marker.
  struct SuffixMatch {
    const Entry* entry;
    std::string suffix;
  };

  Config();
  ~Config();
  Config(const Config&) = delete;
  Config& operator=(const Config&) = delete;

  // Where messages such as the invalid-bool line and the old-wildcards
  // notice go (nullptr: standard output).
  void setUserInterface(UserInterface* ui) { ui_ = ui; }
  // Where the warnings about ignored configuration go (standard error
  // unless set).
  void setWarningOutput(std::FILE* f) { warnings_ = f; }
  std::FILE* warningOutput() const { return warnings_; }

  // Reads a file (and its includes) into the store.  On an error the store
  // keeps what was read before the failing line.
  void readFile(const std::string& name);

  // Adds an override "--KEY=VALUE" given as the `argument`-th argument
  // (see "Overrides").  A value with an opening quote and no closing one
  // raises "Error reading the command line: `--KEY=VALUE': no closing
  // quote", a key or value with a NUL byte "... `--KEY=VALUE': a NUL byte
  // (character 0) is not allowed" (the byte shown as \0); a key with '{'
  // and no '}' "unmatched '}' in expression".
  void addOverride(std::string_view key, std::string_view value, int argument);
  // The overrides, in the order given.
  const std::deque<Entry>& overrides() const { return overrides_; }

  const std::vector<File>& files() const { return files_; }
  const std::deque<Section>& sections() const { return sections_; }
  // The section names in order of first appearance.
  std::vector<std::string_view> sectionNames() const;
  const std::deque<Entry>& entries() const { return entries_; }
  bool hasSection(std::string_view name) const { return sectionIndex(name) >= 0; }

  // Lookups of a key of the table (ConfigKeys.h), in the key's own section;
  // given a run section ("Run %d"), in that section first.  nullptr when
  // not found; a found entry is marked used.
  const Entry* find(const KeyName& key) const;
  const Entry* find(const std::string& runSection, const KeyName& key) const;

  // Prefix listing of a key `<module path><marker><suffix>` (ModuleRng):
  // the entries of its section, in store order, whose key has that form
  // (split at the last occurrence of the marker, the text between the
  // name's first two placeholders) where <module path> equals `modulePath`
  // or, read as a key pattern, matches it.  Each result carries <suffix>.
  std::vector<SuffixMatch> findWithSuffix(Key key, std::string_view modulePath) const;

  // Typed accessors of a key of the table, which must be of the accessor's
  // type (getString: a string or an interval; else std::logic_error).
  bool getBool(const KeyName& key, bool def) const;
  long getInt(const KeyName& key, long def) const;
  double getTime(const KeyName& key, double def) const;
  std::string getString(const KeyName& key, const std::string& def) const;
  std::string getFilenames(const KeyName& key, const std::string& def) const;
  bool getBool(const std::string& runSection, const KeyName& key, bool def) const;
  long getInt(const std::string& runSection, const KeyName& key, long def) const;
  double getTime(const std::string& runSection, const KeyName& key, double def) const;
  std::string getString(const std::string& runSection, const KeyName& key, const std::string& def) const;
  std::string getFilenames(const std::string& runSection, const KeyName& key, const std::string& def) const;

  // Directory of the file that holds the entry; empty for an override, so
  // that a relative name stays relative to the current directory.
  const std::string& directoryOf(const Entry& e) const;
  // Name of the section that holds the entry (kCommandLineName for an
  // override).
  std::string_view sectionOf(const Entry& e) const {
    return e.fromCommandLine() ? kCommandLineName : sections_[e.section].name;
  }

  // Usage and read records: from now on lookups count for a new run.
  void beginRun();
  // The entries a run may read: the overrides, then those of the common
  // sections (every section that is not a run section) and of section
  // "Run <runNumber>", in store order.
  std::vector<const Entry*> entriesOfRun(int runNumber) const;
  // Those of them that neither a start-up lookup nor a lookup since the
  // last beginRun() found, in store order.
  std::vector<const Entry*> unusedEntries(int runNumber) const;
  // Whether a lookup of the run begun last, or a start-up lookup made for
  // every run, found the entry (see "Read record").
  bool readInRun(const Entry& e) const { return e.readBy != 0 && (e.readBy == kStartUp || e.readBy == usageStamp_); }

  // While one lives, lookups are made on behalf of other runs than the
  // current one: they do not count as reads of the current run (nor, at
  // start-up, of every run).  Nests.
  class LookupsForOtherRuns {
   public:
    explicit LookupsForOtherRuns(const Config& config) : config_(config) { ++config_.otherRunsLookups_; }
    ~LookupsForOtherRuns() { --config_.otherRunsLookups_; }
    LookupsForOtherRuns(const LookupsForOtherRuns&) = delete;
    LookupsForOtherRuns& operator=(const LookupsForOtherRuns&) = delete;

   private:
    const Config& config_;
  };

 protected:
  // The store's lookups by section and key text, on which those above
  // stand.  The program reads keys only through the table; these are open
  // to the store's own tests.
  // nullptr when not found.  A found entry is marked used.
  const Entry* find(std::string_view section, std::string_view key) const;
  const Entry* find(std::string_view sectionA, std::string_view sectionB, std::string_view key) const;

  // Prefix listing: the entries of `section`, in store order, whose key has
  // the form <p><marker><s> (split at the last occurrence of marker) where
  // <p> equals `prefix` or, read as a key pattern, matches it.  Each result
  // carries <s>.  Used for per-module settings such as "<path>.rng-<k>".
  std::vector<SuffixMatch> findWithSuffix(std::string_view section, std::string_view prefix,
                                          std::string_view marker) const;

  // Typed accessors, single section and two sections.  "Run %d" sections
  // are passed by the caller as sectionA.
  bool getBool(const std::string& section, const std::string& key, bool def) const;
  long getInt(const std::string& section, const std::string& key, long def) const;
  double getReal(const std::string& section, const std::string& key, double def) const;
  double getTime(const std::string& section, const std::string& key, double def) const;
  std::string getString(const std::string& section, const std::string& key, const std::string& def) const;
  std::string getRaw(const std::string& section, const std::string& key, const std::string& def) const;
  std::string getFilenames(const std::string& section, const std::string& key, const std::string& def) const;

  bool getBool(const std::string& a, const std::string& b, const std::string& key, bool def) const;
  long getInt(const std::string& a, const std::string& b, const std::string& key, long def) const;
  double getReal(const std::string& a, const std::string& b, const std::string& key, double def) const;
  double getTime(const std::string& a, const std::string& b, const std::string& key, double def) const;
  std::string getString(const std::string& a, const std::string& b, const std::string& key,
                        const std::string& def) const;
  std::string getRaw(const std::string& a, const std::string& b, const std::string& key, const std::string& def) const;
  std::string getFilenames(const std::string& a, const std::string& b, const std::string& key,
                           const std::string& def) const;

 private:
  class Reader;
  // The stamp of lookups made before the first run.
  static constexpr uint32_t kStartUp = UINT32_MAX;

  // The first entry of a section (no override) that matches `key`,
  // unmarked; nullptr when none does.
  const Entry* findInSection(std::string_view section, std::string_view key) const;
  // The first override that matches `key`, unmarked.
  const Entry* findOverride(std::string_view key) const;
  // The lookup's result: the override when there is one, which shadows the
  // entry found in the files, else that entry; marked.
  const Entry* pick(const Entry* override, const Entry* inFiles) const;
  // Adds `e` to a suffix listing when its key has that form.
  void matchSuffix(const Entry& e, std::string_view prefix, std::string_view marker,
                   std::vector<SuffixMatch>& result) const;
  int sectionIndex(std::string_view name) const;
  // The slot that holds `name`, or the empty slot where it would go.
  size_t sectionSlot(std::string_view name, uint32_t hash) const;
  int addSection(std::string_view name, int file, int line);
  // Enters a new section into the index, growing it first when needed.
  void indexSection(int section);
  void addEntry(Entry e);
  // An entry with its key and raw value kept in the store's text and its
  // key compiled (raises for an invalid pattern).
  Entry newEntry(int section, int file, int line, bool oldWildcards, std::string_view key, std::string_view raw,
                 bool quoted);
  // The pattern of a key, shared by equal keys; nullptr for a plain key.
  // `key` is a view of the store's text (the index keeps it).
  const KeyPattern* patternOf(std::string_view key, bool oldWildcards);
  // A copy of `text` in the store's buffer.
  std::string_view keep(std::string_view text);
  void markUsed(const Entry& e) const;
  // Counts `e` as used for the warnings, not as read by the run.
  void markShadowed(const Entry& e) const;

  // The conversions of a found entry (nullptr: the default).
  bool toBool(const Entry* e, const std::string& key, bool def) const;
  long toInt(const Entry* e, const std::string& key, long def) const;
  double toReal(const Entry* e, const std::string& key, double def) const;
  double toTime(const Entry* e, const std::string& key, double def) const;
  std::string toString(const Entry* e, const std::string& def) const;
  std::string toFilenames(const Entry* e, const std::string& def) const;
  template <typename T>
  T convertOrFail(const Entry* e, const std::string& key, T def, bool (*parse)(std::string_view, T&),
                  size_t (*scan)(std::string_view), const char* what) const;
  void writeConsole(const std::string& text) const;

  UserInterface* ui_ = nullptr;
  std::FILE* warnings_ = stderr;
  std::vector<File> files_;
  std::deque<Section> sections_;
  // The section index: open addressing with linear probing over a power of
  // two of slots, at most half of them used.  A slot holds the low bits of
  // the name's hash and the section number plus one (0: empty).
  struct SectionSlot {
    uint32_t hash;
    uint32_t section;
  };
  std::vector<SectionSlot> sectionSlots_;
  // The sections that are not run sections, in order: a run's report reads
  // only these and its own, however many other runs there are.
  std::vector<int> commonSections_;
  // Deques: growing them never moves an entry, so found entries stay put and
  // the store never holds two copies while it grows.
  std::deque<Entry> entries_;
  std::deque<Entry> overrides_;
  std::vector<std::unique_ptr<KeyPattern>> patterns_;
  std::unordered_map<std::string_view, const KeyPattern*> patternIndex_[2];  // by old-wildcard mode
  // The text of keys, values and section names, in blocks that never move.
  std::vector<std::unique_ptr<char[]>> textBlocks_;
  char* textFree_ = nullptr;
  size_t textRoom_ = 0;
  uint32_t usageStamp_ = kStartUp;
  mutable int otherRunsLookups_ = 0;  // LookupsForOtherRuns alive
  // Absolute paths of the files being read, outermost first (cycle check).
  std::vector<std::string> reading_;
};

}  // namespace run

#endif  // ZORVIN_RUN_CONFIG_H_
