/*
 * Parses time windows "start..end", singly or as a comma-separated list. Every item goes through
 * one parser, and every error quotes the entry's whole value.
 */
#include "run/results/VectorWindow.h"

#include <string_view>

#include "kit/Error.h"
#include "run/config/ValueConversions.h"

namespace run {

namespace {

// `item` is `value` or a part of it; errors name the whole value.
VectorWindow parseItem(const std::string& key, const std::string& value, std::string_view item, const char* what) {
  const size_t dots = item.find("..");
  if (dots == std::string_view::npos)
    throw kit::RuntimeError::format("Error in %s %s=%s -- contains no `..'", what, key.c_str(), value.c_str());
  VectorWindow w;
  const std::string_view start = trimBlanks(item.substr(0, dots));
  const std::string_view end = trimBlanks(item.substr(dots + 2));
  // An empty bound keeps its default of 0: an empty start means 0, and an empty end means no upper
  // bound. For example, "..5s" gives start 0 and end 5s.
  if ((!start.empty() && !parseTime(start, w.start)) || (!end.empty() && !parseTime(end, w.end)))
    throw kit::RuntimeError::format("Error in %s %s=%s", what, key.c_str(), value.c_str());
  return w;
}

}  // namespace

VectorWindow VectorWindow::parse(const std::string& key, const std::string& value, const char* what) {
  return parseItem(key, value, value, what);
}

std::vector<VectorWindow> VectorWindow::parseList(const std::string& key, const std::string& value, const char* what) {
  std::vector<VectorWindow> windows;
  const std::string_view text(value);
  size_t from = 0;
  for (;;) {
    const size_t comma = text.find(',', from);
    // Once no comma is left, comma is npos and substr clamps to the rest of the text, so
    // "1..2,3.." yields "1..2" and then "3..". A trailing comma gives an empty item, which raises
    // the no-`..' error.
    windows.push_back(parseItem(key, value, text.substr(from, comma - from), what));
    if (comma == std::string_view::npos) return windows;
    from = comma + 1;
  }
}

}  // namespace run
