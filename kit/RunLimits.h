// RunLimits: when Simulation::run stops, and what it reports.
//
// After every event, with simTime() already at the arrival time of the next
// pending event, the rules are applied in this order and the first that
// holds ends the loop:
//   1. simTimeLimit (0: none): simTime() is at or beyond it.  So every event
//      before the limit is handled and none at or after it, except that the
//      first event of a call is always handled.
//   2. horizon (none unless set): simTime() is beyond it.  Unlike the time
//      limit it is also applied before the first event, so every event at
//      or before the horizon is handled and none after it.  For stepping a
//      run in slices.
//   3. eventLimit (0: none): this call has handled that many events.
//   4. the caller's rules, in the order given (for example a limit on the
//      wall-clock time the loop has taken).
//   5. the stop request (Simulation::stopRequested) is set.
// An empty event set ends the loop before the next event (NO_MORE_EVENTS).
#ifndef ZORVIN_KIT_RUNLIMITS_H_
#define ZORVIN_KIT_RUNLIMITS_H_

#include <functional>
#include <limits>
#include <vector>

#include "kit/SimTime.h"

namespace kit {

// A stop rule of the caller: `holds` is called after every event.
struct StopRule {
  const char* text;
  std::function<bool()> holds;
};

struct RunLimits {
  SimTime simTimeLimit = 0;
  long eventLimit = 0;
  std::vector<StopRule> rules{};
  SimTime horizon = std::numeric_limits<SimTime>::infinity();
};

// Why Simulation::run returned.
struct RunEnd {
  enum class Reason { NO_MORE_EVENTS, SIM_TIME_LIMIT, EVENT_LIMIT, RULE, STOP_REQUEST, HORIZON };
  Reason reason;
  // The text shown for it (a rule's own text for RULE).
  const char* text;

  static constexpr const char* NO_MORE_EVENTS_TEXT = "No more events -- simulation ended";
  static constexpr const char* SIM_TIME_LIMIT_TEXT = "Simulation time limit reached -- simulation stopped";
  static constexpr const char* EVENT_LIMIT_TEXT = "Event limit reached -- simulation stopped";
  static constexpr const char* HORIZON_TEXT = "Horizon reached -- simulation paused";
};

}  // namespace kit

#endif  // ZORVIN_KIT_RUNLIMITS_H_
