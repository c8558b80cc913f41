/*
 * Stores configuration sections and entries and answers lookups on them. Keys, values and section
 * names are copied into append-only blocks, so the string_views held by entries stay valid.
 * Sections are found through an open-addressing hash table. Each section's entries are chained by
 * index in store order, and command-line overrides sit in a separate list that is searched first.
 * Lookups stamp entries with the current run's stamp, which lets unusedEntries report what a run
 * never read.
 */
#include "run/config/Config.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "kit/Error.h"
#include "run/config/KeyPattern.h"
#include "run/config/UserInterface.h"

namespace run {

namespace {

// The store's text is kept in blocks of this size (a logical line is far
// shorter, so a block holds many keys and values).
constexpr size_t kTextBlock = 64 * 1024;

// The hash is cut to 32 bits and stored in each slot, so a probe compares names only when the
// hashes are equal.
uint32_t nameHash(std::string_view name) { return static_cast<uint32_t>(std::hash<std::string_view>()(name)); }

// Whether `name` is what runSectionName writes for some run, and which.
bool isRunSectionName(std::string_view name, int& runNumber) {
  constexpr std::string_view kPrefix = "Run ";
  // The prefix is case-sensitive: "run 3" is an ordinary section. "Run 3" gives run 3.
  if (name.substr(0, kPrefix.size()) != kPrefix) return false;
  const std::string_view digits = name.substr(kPrefix.size());
  const char* end = digits.data() + digits.size();
  const auto [stop, error] = std::from_chars(digits.data(), end, runNumber);
  // The round trip refuses leading zeros, "-0" and blanks; no run has a
  // negative number.
  return error == std::errc() && stop == end && runNumber >= 0 && runSectionName(runNumber) == name;
}

bool keyMatches(const Config::Entry& e, std::string_view key) {
  // Exact text equality is tried first; a pattern is consulted only when the key compiled to one.
  return e.key == key || (e.pattern != nullptr && e.pattern->matches(key));
}

}  // namespace

std::string runSectionName(int runNumber) { return kit::strprintf("Run %d", runNumber); }

Config::Config() = default;
Config::~Config() = default;

Config::Entry Config::newEntry(int section, int file, int line, bool oldWildcards, std::string_view key,
                               std::string_view raw, bool quoted) {
  Entry e;
  e.section = section;
  e.file = file;
  e.line = line;
  e.quoted = quoted;
  e.oldWildcards = oldWildcards;
  // Key and value are copied into the store so the entry does not depend on the caller's buffers;
  // the pattern index is keyed by the stored key.
  e.key = keep(key);
  e.rawValue = keep(raw);
  e.pattern = patternOf(e.key, oldWildcards);
  return e;
}

const std::string& Config::directoryOf(const Entry& e) const {
  static const std::string kCurrentDirectory;
  // Entries from the command line have no file, so they resolve against kCurrentDirectory instead
  // of a file's directory.
  return e.fromCommandLine() ? kCurrentDirectory : files_[e.file].directory;
}

std::string_view Config::keep(std::string_view text) {
  if (text.empty()) return std::string_view();
  // Text that does not fit in the room left starts a new block of max(64 KiB, size) and abandons
  // the old block's rest. A 70 KiB value gets its own block and leaves no room in it. Blocks are
  // never moved, so kept views remain valid for the Config's lifetime.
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
  // There is one index per wildcard mode, because the same key text compiles differently under the
  // two modes.
  auto& index = patternIndex_[oldWildcards ? 1 : 0];
  if (auto it = index.find(key); it != index.end()) return it->second;
  KeyPattern compiled = KeyPattern::compile(key, oldWildcards);
  // A '[' that opens no range leaves the key plain; such keys are not
  // indexed, as they are many in a large configuration and cheap to compile.
  if (compiled.isLiteral()) return nullptr;
  // Patterns are owned through unique_ptr, so the pointers held in entries and in the index
  // survive the vector's growth.
  patterns_.push_back(std::make_unique<KeyPattern>(std::move(compiled)));
  index.emplace(key, patterns_.back().get());
  return patterns_.back().get();
}

// Linear probing over a power-of-two table, with the mask wrapping the index. The result is either
// the slot holding the name or the first empty one. Slots store section+1 so that 0 marks empty,
// and the loop ends because the table is never full.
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
  // An empty slot holds 0, which yields -1, meaning not found.
  return static_cast<int>(slot.section) - 1;
}

// A repeated section name returns the existing index and keeps the first file and line.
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
  // Run sections stay out of commonSections_, so entriesOfRun adds only the asked run's own
  // section.
  if (!s.isRun) commonSections_.push_back(i);
  return i;
}

void Config::indexSection(int section) {
  // The table grows before the insertion: with 9 sections, 18 > 16 grows 16 slots to 32. Rehashing
  // reuses the stored hashes.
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

// The new entry is appended and linked from its section's last entry, so the chain keeps store
// order; kNone marks an empty chain.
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

// Entries stamped kStartUp keep that stamp. readBy changes only while no lookup for other runs is
// under way.
void Config::markUsed(const Entry& e) const {
  if (e.usedBy != kStartUp) e.usedBy = usageStamp_;
  if (otherRunsLookups_ == 0 && e.readBy != kStartUp) e.readBy = usageStamp_;
}

// A file entry hidden by an override counts as used, so it is not reported unused, but its readBy
// is left as it was.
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
  // Overrides are tried in list order, and the first match wins.
  for (const Entry& e : overrides_) {
    if (keyMatches(e, key)) return &e;
  }
  return nullptr;
}

// An override wins over any file entry, which is then marked shadowed rather than read.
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

// sectionB is searched only when sectionA has no match, and an override still wins over both.
const Config::Entry* Config::find(std::string_view sectionA, std::string_view sectionB, std::string_view key) const {
  const Entry* inFiles = findInSection(sectionA, key);
  if (inFiles == nullptr) inFiles = findInSection(sectionB, key);
  return pick(findOverride(key), inFiles);
}

void Config::matchSuffix(const Entry& e, std::string_view prefix, std::string_view marker,
                         std::vector<SuffixMatch>& result) const {
  // The key splits at the last occurrence of the marker. For example, "**.host.rng-0" with marker
  // ".rng-" gives the head "**.host" and the suffix "0".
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
  // An empty marker matches nothing.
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

// After the stamp kStartUp-1 the next stamp is 1, so stamps wrap without reaching 0 or kStartUp.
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
  // The common sections and the run section are collected one after another; sorting the indices
  // interleaves them back into store order.
  std::sort(found.begin(), found.end());  // store order
  std::vector<const Entry*> result;
  result.reserve(overrides_.size() + found.size());
  for (const Entry& e : overrides_) result.push_back(&e);
  for (uint32_t i : found) result.push_back(&entries_[i]);
  return result;
}

std::vector<const Config::Entry*> Config::unusedEntries(int runNumber) const {
  std::vector<const Entry*> unused = entriesOfRun(runNumber);
  // An entry is unused when it is neither stamped at start-up nor stamped in the current run; only
  // this run's sections and the overrides are checked.
  std::erase_if(unused, [this](const Entry* e) { return e->usedBy == kStartUp || e->usedBy == usageStamp_; });
  return unused;
}

void Config::writeConsole(const std::string& text) const {
  // Text goes to the interface's run output when one is set, otherwise to stdout, and is flushed
  // either way so it appears at once.
  if (ui_ != nullptr) {
    ui_->runOutput() << text;
    ui_->runOutput().flush();
  } else {
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
  }
}

}  // namespace run
