/*
 * Converts the protocol durations from seconds to whole clock ticks, and writes printf-style trace
 * lines to standard output.
 */
#include "model/Constants.h"

#include <cstdarg>
#include <cstdio>

namespace model {

// Adding 1.0 before truncating rounds up to the next whole tick, for example 0.000192 /
// 3.472222e-05 = 5.53, plus 1 is 6.53, which gives 6 ticks.
int secondsToTicks(double seconds) { return static_cast<int>(seconds / CLOCK_TICK + 1.0); }

const int TURNAROUND_TICKS = secondsToTicks(TURNAROUND_TIME);
const int LISTEN_GUARD_TICKS = secondsToTicks(LISTEN_GUARD_TIME);
const int CARRIER_SENSE_TICKS = secondsToTicks(CARRIER_SENSE_TIME);
const int IDLE_GUARD_TICKS = secondsToTicks(IDLE_GUARD_TIME);
const int SLOT_GUARD_TICKS = secondsToTicks(SLOT_GUARD_TIME);
const int PULSE_TICKS = secondsToTicks(PULSE_TIME);
const int TWO_GUARDS_TICKS = secondsToTicks(TWO_GUARDS_TIME);
const int TWO_PULSES_TICKS = secondsToTicks(TWO_PULSES_TIME);
const int SOT_TICKS = secondsToTicks(SOT_TIME);
const int DATA_PHASE_TICKS = secondsToTicks(DATA_PHASE_TIME);
const int SYNC_SILENCE_TICKS = secondsToTicks(SYNC_SILENCE_TIME);

// Adds no newline; the debugTrace macro calls this only when its filter passes.
void debugTraceImpl(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::vfprintf(stdout, format, ap);
  va_end(ap);
}

}  // namespace model
