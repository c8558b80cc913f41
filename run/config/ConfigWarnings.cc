#include "run/config/ConfigWarnings.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <string>
#include <string_view>
#include <vector>

#include "run/config/ConfigKeys.h"
#include "run/config/DesignValues.h"
#include "run/config/KeyPattern.h"
#include "run/config/RunList.h"
#include "run/config/ValueConversions.h"

namespace run {

namespace {

void warnAt(const Config& config, const std::string& origin, const std::string& text) {
  std::FILE* out = config.warningOutput();
  std::fprintf(out, "%s: warning: %s\n", origin.c_str(), text.c_str());
  std::fflush(out);
}

std::string str(std::string_view s) { return std::string(s); }

std::string fileLine(const Config& config, int file, int line) {
  return config.files()[file].name + ":" + std::to_string(line);
}

// Where an entry comes from, and how it is named: "zorvin.ini:12" and
// "[General] sim-time-limit", or "command line" and "--sim-time-limit".
std::string originOf(const Config& config, const Config::Entry& e) {
  return e.fromCommandLine() ? str(Config::kCommandLineName) : fileLine(config, e.file, e.line);
}
std::string nameOf(const Config& config, const Config::Entry& e) {
  return e.fromCommandLine() ? "--" + str(e.key) : "[" + str(config.sectionOf(e)) + "] " + str(e.key);
}

// The run a misnamed run section was probably meant for ("Run 01",
// "Run 1 ", "Run +1": 1), or -1 when its name holds no such number.
int intendedRun(std::string_view name) {
  std::string_view rest = trimBlanks(name.substr(4));
  if (!rest.empty() && rest[0] == '+') rest.remove_prefix(1);
  int n = -1;
  const char* end = rest.data() + rest.size();
  const auto [stop, error] = std::from_chars(rest.data(), end, n);
  return error == std::errc() && stop == end && n >= 0 ? n : -1;
}

// Whether the text is a decimal integer, negative or beyond the int range,
// that no run can have.
bool isOutOfRangeNumber(std::string_view text) {
  const bool negative = !text.empty() && text[0] == '-';
  const std::string_view digits = text.substr(negative ? 1 : 0);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return false;
  long long n = 0;
  const bool tooLong = std::from_chars(digits.data(), digits.data() + digits.size(), n).ec != std::errc();
  return tooLong || (negative ? n != 0 : n > INT_MAX);
}

}  // namespace

namespace {

// Whether an entry the run read has `e`'s key, or a key that `e`'s pattern
// matches: `e` then stands behind it and was shadowed, not forgotten.
bool isShadowed(const Config::Entry& e, const std::vector<const Config::Entry*>& read) {
  for (const Config::Entry* r : read) {
    if (r->key == e.key || (e.pattern != nullptr && e.pattern->matches(r->key))) return true;
  }
  return false;
}

}  // namespace

void warnUnusedEntries(const Config& config, int runNumber) {
  // Read first, so that its own entry counts as used.
  const bool warnShadowed = config.getBool(runSectionName(runNumber), Key::WarnShadowedEntries, true);
  std::vector<const Config::Entry*> unused = config.unusedEntries(runNumber);
  if (unused.empty()) return;
  if (!warnShadowed) {
    std::vector<const Config::Entry*> read = config.entriesOfRun(runNumber);
    std::erase_if(read,
                  [&](const Config::Entry* e) { return std::find(unused.begin(), unused.end(), e) != unused.end(); });
    std::erase_if(unused, [&](const Config::Entry* e) { return isShadowed(*e, read); });
  }
  const bool open = designValuesText(config, runNumber) == "open";
  for (const Config::Entry* e : unused) {
    const std::string origin = originOf(config, *e);
    warnAt(config, origin, nameOf(config, *e) + "= was not used by run " + std::to_string(runNumber));
    if (!open && isDesignValueKey(e->key))
      warnAt(config, origin,
             "the network fixes this design value; `design-values = open' in [General] makes the entry count");
  }
}

void warnMisnamedRunSections(const Config& config) {
  for (const Config::Section& s : config.sections()) {
    if (s.isRun || s.name.substr(0, 4) != "Run ") continue;
    std::string text = "section [" + str(s.name) + "] is read by no run; ";
    const int run = intendedRun(s.name);
    if (isOutOfRangeNumber(s.name.substr(4))) {
      text += RunList::kRangeText;
    } else if (run >= 0) {
      text += "the section of run " + std::to_string(run) + " is written [" + runSectionName(run) + "]";
    } else {
      text += "the section of run N is written [Run N], N a plain number";
    }
    warnAt(config, fileLine(config, s.file, s.line), text);
  }
}

void warnTrailingText(const Config& config, const Config::Entry& entry, size_t numberLength) {
  const std::string_view raw = entry.rawValue;
  warnAt(config, originOf(config, entry),
         nameOf(config, entry) + "=" + str(raw) + ": `" + str(trimBlanks(raw.substr(numberLength))) +
             "' after the number is ignored, the value read is " + str(raw.substr(0, numberLength)));
}

}  // namespace run
