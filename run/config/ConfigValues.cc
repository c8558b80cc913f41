// Config, typed values: the conversions of an entry's value and the typed
// accessors, by key text and by the key table (the contract is in Config.h).
#include "run/config/Config.h"

#include <cstdio>
#include <stdexcept>

#include "kit/Error.h"
#include "run/config/ConfigWarnings.h"
#include "run/config/ValueConversions.h"

namespace run {

// A missing entry or an empty raw value gives `def`. A value that is not a bool is reported on the
// console and also gives `def`; nothing is thrown, unlike the numeric conversions below.
bool Config::toBool(const Entry* e, const std::string& key, bool def) const {
  if (e == nullptr || e->rawValue.empty()) return def;
  bool v;
  if (parseBool(e->rawValue, v)) return v;
  writeConsole(kit::strprintf("Entry [%s]/%s=: `%s' is not a valid bool value, use true/false,on/off, yes/no or 0/1\n",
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
  // `key=` with nothing after it counts as unset: the default is returned and `parse` is never
  // called.
  if (e == nullptr || e->rawValue.empty()) return def;
  T v;
  if (!parse(e->rawValue, v)) {
    throw kit::RuntimeError(kit::strprintf("Entry [%s]/%s=: `%s' is not a valid %s value",
                                           std::string(sectionOf(*e)).c_str(), key.c_str(),
                                           std::string(e->rawValue).c_str(), what));
  }
  // `trailingTextReported` is set through a const entry, so the warning about leftover text is
  // printed once per entry, however often the value is read.
  if (scan != nullptr && !e->trailingTextReported) {
    // Example: if `scan` reads 2 characters of the raw value `10 kb`, the warning shows `kb` as
    // ignored and `10` as the value read.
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
  // `nullptr` as `scan` means no trailing-text check. The negative check applies only when an
  // entry exists: a missing entry returns `def` unchecked.
  const double v = convertOrFail<double>(e, key, def, parseTime, nullptr, "time");
  if (v < 0 && e != nullptr)
    throw kit::RuntimeError(kit::strprintf("Configuration error: %s=%s: a time limit cannot be negative", key.c_str(),
                                           std::string(e->rawValue).c_str()));
  return v;
}

// Reads `value()` rather than `rawValue`. An empty value falls back to `def`, as a missing entry
// does.
std::string Config::toString(const Entry* e, const std::string& def) const {
  if (e == nullptr || e->value().empty()) return def;
  return std::string(e->value());
}

// Unlike `toString`, an entry with an empty value is still passed on. The entry's own directory
// goes with it, so names are resolved against the file the entry came from.
std::string Config::toFilenames(const Entry* e, const std::string& def) const {
  if (e == nullptr) return def;
  return resolveFilenames(e->value(), directoryOf(*e));
}

// Each single-section accessor finds the entry in `section` and passes `key` on only for the
// messages the conversion may write.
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
// No conversion: the raw text is returned even when empty; `def` is returned only when no entry is
// found.
std::string Config::getRaw(const std::string& section, const std::string& key, const std::string& def) const {
  const Entry* e = find(section, key);
  return e != nullptr ? std::string(e->rawValue) : def;
}
std::string Config::getFilenames(const std::string& section, const std::string& key, const std::string& def) const {
  return toFilenames(find(section, key), def);
}

// The two-section forms search sections `a` and `b` through `find(a, b, key)`. The KeyName forms
// below pass the run section as `a` and the table's section as `b`.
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
  // A type mismatch is a programming error, so it is a `std::logic_error`, not a configuration
  // error. `alsoType` Any admits only `type`; `getString` also admits Interval keys. Example:
  // `getInt` on a Boolean key throws "... is of type boolean, not integer".
  const ConfigKey& k = key.key();
  if (k.type != type && (alsoType == KeyType::Any || k.type != alsoType))
    throw std::logic_error("configuration key `" + std::string(k.name) + "' is of type " +
                           std::string(keyTypeName(k.type)) + ", not " + std::string(keyTypeName(type)));
  return std::string(k.section);
}

}  // namespace

// Looks up the table's section with the key's text, its placeholders already filled.
const Config::Entry* Config::find(const KeyName& key) const { return find(key.key().section, key.text()); }
const Config::Entry* Config::find(const std::string& runSection, const KeyName& key) const {
  return find(runSection, key.key().section, key.text());
}

// The marker is the text between the first '>' and the next '<'. For `<module path>.rng-<local>`
// that is `.rng-`, so entries are matched by the module path followed by that marker.
std::vector<Config::SuffixMatch> Config::findWithSuffix(Key key, std::string_view modulePath) const {
  const ConfigKey& k = configKey(key);
  const size_t afterFirst = k.name.find('>') + 1;
  const std::string_view marker = k.name.substr(afterFirst, k.name.find('<', afterFirst) - afterFirst);
  return findWithSuffix(k.section, modulePath, marker);
}

// Each KeyName accessor checks the key's table type, then reads the key's table section by its
// filled text. Time keys are read only through `getTime`; there is no KeyName `getReal`.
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
// These forms look in `runSection` together with the key's table section, so a run's section can
// supply a key the table files under [General].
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
