/*
 * Parses an output vector interval into a VectorWindow. The text is split at its first "..", and
 * each trimmed side is read as a time.
 */
#include "run/VectorWindow.h"

#include <string_view>

#include "kit/Error.h"
#include "run/ValueConversions.h"

namespace run {

VectorWindow VectorWindow::parse(const std::string& key, const std::string& value) {
  const size_t dots = value.find("..");
  if (dots == std::string::npos)
    throw kit::RuntimeError::format("Error in output vector interval %s=%s -- contains no `..'", key.c_str(),
                                    value.c_str());
  VectorWindow w;
  const std::string_view text(value);
  const std::string_view start = trimBlanks(text.substr(0, dots));
  const std::string_view end = trimBlanks(text.substr(dots + 2));
  // An empty bound keeps its default. Example: "10 .. 1.5s" gives start 10 and end 1.5, "..5"
  // keeps start 0, and "3.." keeps end 0, which means no upper bound.
  if ((!start.empty() && !parseTime(start, w.start)) || (!end.empty() && !parseTime(end, w.end)))
    throw kit::RuntimeError::format("Error in output vector interval %s=%s", key.c_str(), value.c_str());
  return w;
}

}  // namespace run
