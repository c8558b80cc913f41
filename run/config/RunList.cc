/*
 * Parses run lists of comma-separated numbers and ranges into Range pairs, and answers membership
 * and expansion over them. readNumber tells malformed text apart from out-of-range numbers, so
 * parse can choose the reason it hands back. fromSectionNames builds text that parse accepts,
 * trailing comma included.
 */
#include "run/config/RunList.h"

#include <climits>

namespace run {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

enum class Read { NUMBER, MALFORMED, OUT_OF_RANGE };

// Reads blanks, then a non-empty run of digits that fits an int.  A number
// that does not (a negative one included) is out of range.
Read readNumber(const std::string& s, size_t& i, int& value) {
  while (i < s.size() && isBlank(s[i])) ++i;
  // A minus directly before a digit is a negative run number and is reported as out of range,
  // while a lone '-' is malformed.
  if (i + 1 < s.size() && s[i] == '-' && isDigit(s[i + 1])) return Read::OUT_OF_RANGE;
  if (i >= s.size() || !isDigit(s[i])) return Read::MALFORMED;
  long v = 0;
  while (i < s.size() && isDigit(s[i])) {
    v = v * 10 + (s[i] - '0');
    // Checked after every digit, so v is at most INT_MAX before the next multiply; "2147483648" is
    // out of range.
    if (v > INT_MAX) return Read::OUT_OF_RANGE;
    ++i;
  }
  value = static_cast<int>(v);
  return Read::NUMBER;
}

}  // namespace

bool RunList::parse(const std::string& text, RunList& out, std::string* why) {
  std::vector<Range> ranges;
  size_t i = 0;
  auto refuse = [why](Read read) {
    if (why != nullptr) *why = read == Read::OUT_OF_RANGE ? kRangeText : "";
    return false;
  };
  // An empty text never enters the loop and gives an empty list with a true result.
  while (i < text.size()) {
    int first;
    if (Read r = readNumber(text, i, first); r != Read::NUMBER) return refuse(r);
    int last = first;
    if (i < text.size() && text[i] == '-') {
      ++i;
      if (Read r = readNumber(text, i, last); r != Read::NUMBER) return refuse(r);
      while (i < text.size() && isBlank(text[i])) ++i;
      // A reversed range such as "5-3" keeps the rule last >= first by standing for 5 alone.
      if (last < first) last = first;
    }
    if (i < text.size()) {
      if (text[i] != ',') return refuse(Read::MALFORMED);
      ++i;
    }
    ranges.push_back({first, last});
  }
  out.ranges_ = std::move(ranges);
  return true;
}

std::string RunList::fromSectionNames(const std::vector<std::string_view>& sections) {
  constexpr std::string_view kPrefix = "Run ";
  std::string list;
  for (std::string_view name : sections) {
    if (name.substr(0, kPrefix.size()) != kPrefix) continue;
    list += name.substr(kPrefix.size());
    list += ',';
  }
  return list;
}

std::vector<int> RunList::expand() const {
  std::vector<int> runs;
  for (const Range& r : ranges_) {
    for (long n = r.first; n <= r.last; ++n) runs.push_back(static_cast<int>(n));
  }
  return runs;
}

bool RunList::holds(long run) const {
  for (const Range& r : ranges_) {
    if (run >= r.first && run <= r.last) return true;
  }
  return false;
}

}  // namespace run
