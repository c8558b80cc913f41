/*
 * Reads a run's design-values switch from Config, strictly or leniently, and tests whether a key's
 * last path name is one of the listed design-value names.
 */
#include "run/config/DesignValues.h"

#include "kit/Error.h"

namespace run {

namespace {
constexpr std::string_view kNames[] = {"npriobits", "numGen", "actTimeDG", "prio", "dataLen", "t", "epsilon", "alfa"};
}  // namespace

bool designValuesOpen(const Config& config, int runNumber) {
  const std::string value = config.getString(runSectionName(runNumber), Key::DesignValues, "fixed");
  if (value == "fixed") return false;
  if (value == "open") return true;
  throw kit::RuntimeError(kit::strprintf("Configuration error: design-values=%s: the value is `fixed' or `open'",
                                         value.c_str()),
                          nullptr);
}

std::string designValuesText(const Config& config, int runNumber) {
  // Never raises: any value other than "open", valid or not, reads as "fixed".
  return config.getString(runSectionName(runNumber), Key::DesignValues, "fixed") == "open" ? "open" : "fixed";
}

bool isDesignValueKey(std::string_view key) {
  // A key without a dot never matches: "prio" is false, while "net.node.prio" compares "prio" and
  // is true.
  const size_t dot = key.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view last = key.substr(dot + 1);
  for (std::string_view name : kNames) {
    if (last == name) return true;
  }
  return false;
}

}  // namespace run
