/*
 * Forwards every vector call to the file's manager, wrapping each file handle in a Tapped that
 * also holds the vector's name. Single values the file accepts are added to a JSON array until
 * take() collects them.
 */
#include "run/BrowserVectors.h"

#include <vector>

#include "run/ResultNumber.h"

namespace run {

std::string BrowserVectors::take() {
  if (points_ == 0) return "[]";
  pointsJson_.endArray();
  std::string taken = pointsJson_.text();
  pointsJson_ = JsonWriter();
  points_ = 0;
  return taken;
}

std::string BrowserVectors::text(double number) const {
  std::vector<char> buffer(resultNumberMaxLength(precision_));
  return std::string(buffer.data(), formatResultNumber(buffer.data(), buffer.data() + buffer.size(), number, precision_));
}

kit::RegisteredVector* BrowserVectors::registerVector(const std::string& modulePath, const std::string& name,
                                                      int tuple) {
  // A deque keeps each Tapped at a fixed address as more are added, so the pointer handed out
  // stays valid.
  return &vectors_.emplace_back(file_.registerVector(modulePath, name, tuple), name);
}

void BrowserVectors::deregisterVector(kit::RegisteredVector* vector) {
  file_.deregisterVector(static_cast<Tapped*>(vector)->file);
}

bool BrowserVectors::record(kit::RegisteredVector* vector, kit::SimTime t, double value) {
  const Tapped& v = *static_cast<Tapped*>(vector);
  if (!file_.record(v.file, t, value)) return false;
  // The first point of a batch opens the outer array that take() closes.
  if (points_++ == 0) pointsJson_.beginArray();
  pointsJson_.beginArray().value(v.name).value(text(t)).value(text(value)).endArray();
  return true;
}

bool BrowserVectors::record(kit::RegisteredVector* vector, kit::SimTime t, double value1, double value2) {
  // Two-value records go to the file only and are not kept for the page.
  return file_.record(static_cast<Tapped*>(vector)->file, t, value1, value2);
}

}  // namespace run
