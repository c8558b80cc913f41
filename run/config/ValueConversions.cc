/*
 * Converts configuration value text into booleans, integers, reals, times and file-name lists. The
 * scan functions only measure the leading number. The parse functions then hand exactly that many
 * characters to strtol or strtod, so the library never reads past what the scanner accepted.
 * parseTime strings several scanned numbers together with their units, and nothing here keeps
 * state between calls.
 */
#include "run/config/ValueConversions.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace run {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// strtol/strtod need a terminated string; values are short.
bool toLong(const std::string& digits, int base, long& out) {
  // strtol sets errno only on failure, so it is cleared first; ERANGE means the number does not
  // fit in a long, and end at the start means no digit was read.
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(digits.c_str(), &end, base);
  if (errno == ERANGE || end == digits.c_str()) return false;
  out = v;
  return true;
}

}  // namespace

std::string_view trimBlanks(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && isBlank(text[b])) ++b;
  while (e > b && isBlank(text[e - 1])) --e;
  return text.substr(b, e - b);
}

bool parseBool(std::string_view text, bool& out) {
  size_t end = 0;
  while (end < text.size() && !isBlank(text[end])) ++end;
  // Only the first word counts, so "yes please" is true and an empty text matches nothing.
  std::string_view word = text.substr(0, end);
  if (word == "yes" || word == "true" || word == "on" || word == "1") {
    out = true;
    return true;
  }
  if (word == "no" || word == "false" || word == "off" || word == "0") {
    out = false;
    return true;
  }
  return false;
}

size_t scanInt(std::string_view text) {
  size_t end = 0;
  // Only a lowercase "0x" starts a hexadecimal number, and it takes no sign; "0xZ" scans as
  // nothing rather than as the decimal 0.
  if (text.size() >= 2 && text[0] == '0' && text[1] == 'x') {
    end = 2;
    while (end < text.size() && isHexDigit(text[end])) ++end;
    return end == 2 ? 0 : end;
  }
  if (end < text.size() && (text[end] == '+' || text[end] == '-')) ++end;
  const size_t digitsStart = end;
  while (end < text.size() && isDigit(text[end])) ++end;
  return end == digitsStart ? 0 : end;
}

bool parseInt(std::string_view text, long& out) {
  const size_t len = scanInt(text);
  if (len == 0) return false;
  // strtol gets the hex digits without their prefix, in base 16, so "0x1F" gives 31.
  if (len > 1 && text[0] == '0' && text[1] == 'x') return toLong(std::string(text.substr(2, len - 2)), 16, out);
  return toLong(std::string(text.substr(0, len)), 10, out);
}

size_t scanReal(std::string_view text) {
  size_t i = 0;
  const size_t n = text.size();
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  size_t mantissaDigits = 0;
  while (i < n && isDigit(text[i])) ++i, ++mantissaDigits;
  if (i < n && text[i] == '.') {
    ++i;
    while (i < n && isDigit(text[i])) ++i, ++mantissaDigits;
  }
  // There must be at least one digit before or after the point: ".5" and "5." are numbers and a
  // lone "." is not; in that case the exponent is never examined.
  if (mantissaDigits == 0) return 0;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    size_t j = i + 1;
    if (j < n && (text[j] == '+' || text[j] == '-')) ++j;
    size_t expStart = j;
    while (j < n && isDigit(text[j])) ++j;
    if (j > expStart) i = j;  // "2e" without digits: the 'e' is not part of it
  }
  return i;
}

bool parseReal(std::string_view text, double& out) {
  size_t len = scanReal(text);
  if (len == 0) return false;
  // Only the scanned characters reach strtod, so it cannot read more than a
  // decimal number (no "inf", "nan" or hexadecimal floats).
  out = std::strtod(std::string(text.substr(0, len)).c_str(), nullptr);
  return true;
}

bool parseTime(std::string_view text, double& out) {
  struct Unit {
    std::string_view name;
    double seconds;
  };
  static const Unit kUnits[] = {{"ns", 1e-9}, {"us", 1e-6},  {"ms", 1e-3},  {"s", 1.0},
                                {"m", 60.0},  {"h", 3600.0}, {"d", 86400.0}};
  double sum = 0;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n && isBlank(text[i])) ++i;
  if (i == n) return false;
  while (i < n) {
    size_t len = scanReal(text.substr(i));
    if (len == 0) return false;
    double number;
    // The result is not checked because scanReal has already found len characters of number here.
    parseReal(text.substr(i, len), number);
    i += len;
    while (i < n && isBlank(text[i])) ++i;
    size_t unitStart = i;
    while (i < n && ((text[i] >= 'a' && text[i] <= 'z') || (text[i] >= 'A' && text[i] <= 'Z'))) ++i;
    std::string_view unit = text.substr(unitStart, i - unitStart);
    if (unit.empty()) {
      // A bare number counts as seconds and must end the value.
      if (i != n) return false;
      // A trailing bare number adds seconds: "1m 30" gives 90, while "30 1m" fails above because
      // text follows the bare number.
      sum += number;
      break;
    }
    bool known = false;
    for (const Unit& u : kUnits) {
      if (u.name == unit) {
        sum += number * u.seconds;
        known = true;
        break;
      }
    }
    if (!known) return false;
    while (i < n && isBlank(text[i])) ++i;
  }
  // A term beyond the range of a double ("1e999s"), or terms whose sum is,
  // is no time.
  if (!std::isfinite(sum)) return false;
  out = sum;
  return true;
}

std::string resolveFilenames(std::string_view text, const std::string& directory) {
  std::string result;
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    while (i < n && isBlank(text[i])) ++i;
    if (i == n) break;
    size_t start = i;
    while (i < n && !isBlank(text[i])) ++i;
    std::string_view word = text.substr(start, i - start);

    std::string name;
    size_t ats = 0;
    while (ats < 2 && ats < word.size() && word[ats] == '@') ++ats;
    name.append(word.substr(0, ats));
    std::string_view file = word.substr(ats);
    bool absolute = !file.empty() && (file[0] == '/' || file[0] == '\\');
    // The directory is prepended as it stands, with no separator added, and the loop below
    // normalises the whole path, directory included: with directory "cfg/" the word "sub//x.ini"
    // becomes "cfg/sub/x.ini", while "@@/etc/a" stays as it is.
    std::string path = absolute ? std::string(file) : directory + std::string(file);
    // One separator for every run of '/' and '\'.
    bool lastWasSeparator = false;
    for (char c : path) {
      bool sep = (c == '/' || c == '\\');
      if (sep && lastWasSeparator) continue;
      name += sep ? '/' : c;
      lastWasSeparator = sep;
    }
    if (!result.empty()) result += ' ';
    result += name;
  }
  return result;
}

}  // namespace run
