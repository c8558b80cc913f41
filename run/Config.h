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
// a kit::RuntimeError with the exact text of the format's rules.
#ifndef ZORVIN_RUN_CONFIG_H_
#define ZORVIN_RUN_CONFIG_H_

#include <memory>
#include <string>
#include <vector>

namespace run {

class KeyPattern;
class UserInterface;

class Config {
 public:
  struct Entry {
    int section;
    std::string key;
    std::shared_ptr<KeyPattern> pattern;
    std::string value;     // for a quoted value, the text between the quotes
    std::string rawValue;  // the value as written (quotes kept)
    bool quoted = false;
    int file;
    int line;
    mutable bool accessed = false;
  };
  struct File {
    std::string absolutePath;
    std::string directory;
  };

  Config();
  ~Config();
  Config(const Config&) = delete;
  Config& operator=(const Config&) = delete;

  // Where messages such as the invalid-bool warning and the old-wildcards
  // notice go (nullptr: standard output).
  void setUserInterface(UserInterface* ui) { ui_ = ui; }

  // Reads a file (and its includes) into the store.
  void readFile(const std::string& name);

  const std::vector<File>& files() const { return files_; }
  const std::vector<std::string>& sections() const { return sections_; }
  const std::vector<Entry>& entries() const { return entries_; }
  bool hasSection(const std::string& name) const;

  // nullptr when not found.
  const Entry* find(const std::string& section, const std::string& key) const;
  const Entry* find(const std::string& sectionA, const std::string& sectionB, const std::string& key) const;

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

 private:
  UserInterface* ui_ = nullptr;
  std::vector<File> files_;
  std::vector<std::string> sections_;
  std::vector<Entry> entries_;
};

}  // namespace run

#endif  // ZORVIN_RUN_CONFIG_H_
