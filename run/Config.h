// Config: the configuration store, read once at start-up from one or more
// ini files and only queried afterwards.
//
// It holds the files read (absolute path and directory), the section names
// in order of first appearance, and every entry in reading order (entries
// of an included file stand at the place of the include line).  Duplicate
// keys stay; a lookup returns the first entry, in store order, whose key
// equals the queried string or whose key pattern matches it.
//
// Two-section lookups search section A and fall back to section B only when
// A has no matching entry at all (an entry with an empty value is found).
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
// name on the include line), so a file never recurses into itself.
//
// getInt and getTime refuse a value that does not parse (kit::RuntimeError
// "Entry [%s]/%s=: `%s' is not a valid integer value" / "... time value",
// section, key, raw value), and getReal likewise ("... real value"): a
// silently wrong limit or seed would spoil a study.  getBool does not fail:
// it prints the invalid-bool line on the console output and gives the
// default.
//
// Reading an include switches the process's current directory to the
// including file's directory for the duration of the include and restores
// it afterwards, also when the include fails.
#ifndef ZORVIN_RUN_CONFIG_H_
#define ZORVIN_RUN_CONFIG_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace run {

class KeyPattern;
class UserInterface;

// "Run %d": the section of per-run overrides.
std::string runSectionName(int runNumber);

class Config {
 public:
  struct Entry {
    int section;
    std::string key;
    std::shared_ptr<KeyPattern> pattern;
    std::string value;     // for a quoted value, the text between the quotes
    std::string rawValue;  // the value as written (quotes kept)
    bool quoted = false;
    bool oldWildcards = false;  // key compiled in old-wildcard mode
    int file;
    int line;
    mutable bool accessed = false;
  };
  struct File {
    std::string absolutePath;
    std::string directory;  // ends with '/'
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

  // Reads a file (and its includes) into the store.  On an error the store
  // keeps what was read before the failing line.
  void readFile(const std::string& name);

  const std::vector<File>& files() const { return files_; }
  const std::vector<std::string>& sections() const { return sections_; }
  const std::vector<Entry>& entries() const { return entries_; }
  bool hasSection(const std::string& name) const;

  // nullptr when not found.  A found entry is marked accessed.
  const Entry* find(const std::string& section, const std::string& key) const;
  const Entry* find(const std::string& sectionA, const std::string& sectionB, const std::string& key) const;

  // Prefix listing: the entries of `section`, in store order, whose key has
  // the form <p><marker><s> (split at the last occurrence of marker) where
  // <p> equals `prefix` or, read as a key pattern, matches it.  Each result
  // carries <s>.  Used for per-module settings such as "<path>.rng-<k>".
  std::vector<SuffixMatch> findWithSuffix(const std::string& section, const std::string& prefix,
                                          const std::string& marker) const;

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
  std::string getRaw(const std::string& a, const std::string& b, const std::string& key,
                     const std::string& def) const;
  std::string getFilenames(const std::string& a, const std::string& b, const std::string& key,
                           const std::string& def) const;

  // Directory of the file that holds the entry.
  const std::string& directoryOf(const Entry& e) const { return files_[e.file].directory; }
  // Name of the section that holds the entry.
  const std::string& sectionOf(const Entry& e) const { return sections_[e.section]; }

 private:
  class Reader;

  int sectionIndex(const std::string& name) const;
  int addSection(const std::string& name);
  // The conversions of a found entry (nullptr: the default).
  bool toBool(const Entry* e, const std::string& key, bool def) const;
  long toInt(const Entry* e, const std::string& key, long def) const;
  double toReal(const Entry* e, const std::string& key, double def) const;
  double toTime(const Entry* e, const std::string& key, double def) const;
  std::string toString(const Entry* e, const std::string& def) const;
  std::string toFilenames(const Entry* e, const std::string& def) const;
  template <typename T>
  T convertOrFail(const Entry* e, const std::string& key, T def, bool (*parse)(std::string_view, T&),
                  const char* what) const;
  void writeConsole(const std::string& text) const;

  UserInterface* ui_ = nullptr;
  std::vector<File> files_;
  std::vector<std::string> sections_;
  std::vector<Entry> entries_;
  // Absolute paths of the files being read, outermost first (cycle check).
  std::vector<std::string> reading_;
};

}  // namespace run

#endif  // ZORVIN_RUN_CONFIG_H_
