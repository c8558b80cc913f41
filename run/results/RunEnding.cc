/*
 * Turns a run's status and stop reason into one word. Failure wins over interruption; otherwise
 * the stop reason is matched by prefix against the known stop texts in table order, with "other"
 * when none matches.
 */
#include "run/results/RunEnding.h"

#include <string_view>

#include "kit/Error.h"
#include "kit/RunLimits.h"

namespace run {

namespace {

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

const char* RunEnding::classify(bool failed, bool interrupted, const std::string& stopReason) {
  if (failed) return "failed";
  // Prefix matching lets a stop reason carry more text after a rule's own words.
  if (interrupted || startsWith(stopReason, kit::StopRequest::TEXT)) return "stopped";
  struct Word {
    const char* text;
    const char* word;
  };
  static const Word kWords[] = {
      {kit::RunEnd::SIM_TIME_LIMIT_TEXT, "sim-time-limit"},
      {kit::RunEnd::NO_MORE_EVENTS_TEXT, "no-more-events"},
      {kit::RunEnd::EVENT_LIMIT_TEXT, "event-limit"},
      {CPU_TIME_LIMIT_TEXT, "cpu-time-limit"},
      // A module's own ending: "Module (Class) path: text."
      {"Module (", "model"},
  };
  for (const Word& w : kWords) {
    if (startsWith(stopReason, w.text)) return w.word;
  }
  return "other";
}

}  // namespace run
