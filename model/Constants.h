// Values shared by the node's modules: message kinds, protocol timing, the
// trace routine.
//
// Kind values 10..24 travel on messages or are module timers; 1..8 are the
// MAC timer's kinds; 0 and 9 are never put on a message (inputs the MAC
// hands to its protocol engine directly).  7 is unused.
//
// Every protocol duration is given in seconds and converted once, before any
// run (when the program is compiled), to whole clock ticks:
// truncate(T / CLOCK_TICK + 1.0).
#ifndef ZORVIN_MODEL_CONSTANTS_H_
#define ZORVIN_MODEL_CONSTANTS_H_

namespace model {

enum MessageKind : int {
  MSG_TYPE_DATA_QUEUED = 0,
  MSG_TYPE_IDLE_TIMEOUT = 1,
  MSG_TYPE_SYNC_TIMEOUT = 2,
  MSG_TYPE_SUBSLOT_START = 3,
  MSG_TYPE_SUBSLOT_END = 4,
  MSG_TYPE_SOT_TIMEOUT = 5,
  MSG_TYPE_GUARD_TIMEOUT = 6,
  MSG_TYPE_DATA_PHASE_END = 8,
  MSG_TYPE_ENTER_STATE = 9,
  MSG_TYPE_RADIO_IDLE = 10,
  MSG_TYPE_RCV_DATA = 11,
  MSG_TYPE_RCV_CARRIER = 12,
  MSG_TYPE_CARRIER_START = 13,
  MSG_TYPE_CARRIER_STOP = 14,
  MSG_TYPE_CARRIER_ON = 15,
  MSG_TYPE_CARRIER_OFF = 16,
  MSG_TYPE_CARRIER_DETECTED = 17,
  MSG_TYPE_NO_CARRIER = 18,
  MSG_TYPE_DATA_MSG = 19,
  MSG_TYPE_DATA_END = 20,
  MSG_TYPE_COLLISION = 21,
  MSG_TYPE_TX_END = 22,
  MSG_TYPE_SENSE_DONE = 23,
  MSG_TYPE_TURNAROUND_DONE = 24,
};

// Names of the model's message objects.
inline constexpr const char* MSG_NAME_STREAM_DATA = "MSG_STREAM_DATA_MSG";
inline constexpr const char* MSG_NAME_MAC_TO_RADIO = "MSG_MAC_TO_RADIO";
inline constexpr const char* MSG_NAME_RADIO_TO_MAC = "MSG_RADIO_TO_MAC";
inline constexpr const char* MSG_NAME_RADIO = "MSG_RADIO";

// Class name of the node compound module; the placement and the medium
// find the nodes by it.
inline constexpr const char* NODE_CLASS_NAME = "Node";

// Nominal tick of every node's protocol clock, in seconds (the literal
// value, not an exact fraction of a second).
inline constexpr double CLOCK_TICK = 3.472222e-05;

// Protocol durations, in seconds.
inline constexpr double TURNAROUND_TIME = 0.000192;
inline constexpr double LISTEN_GUARD_TIME = 0.00032;
inline constexpr double CARRIER_SENSE_TIME = 0.000486;
inline constexpr double IDLE_GUARD_TIME = 0.00069;
inline constexpr double SLOT_GUARD_TIME = 0.00121;
inline constexpr double PULSE_TIME = 0.00239;
inline constexpr double TWO_GUARDS_TIME = 0.00242;
inline constexpr double TWO_PULSES_TIME = 0.00478;
inline constexpr double SOT_TIME = 0.00717;
inline constexpr double DATA_PHASE_TIME = 0.006336;
inline constexpr double SYNC_SILENCE_TIME = 0.04499;

// truncate(seconds / CLOCK_TICK + 1.0), in double arithmetic.
constexpr int secondsToTicks(double seconds) { return static_cast<int>(seconds / CLOCK_TICK + 1.0); }

// The durations in ticks, converted by secondsToTicks when the program is
// compiled (the same double arithmetic as at run time), so that tables of
// waits can be built from them.
inline constexpr int TURNAROUND_TICKS = secondsToTicks(TURNAROUND_TIME);        // 6
inline constexpr int LISTEN_GUARD_TICKS = secondsToTicks(LISTEN_GUARD_TIME);    // 10
inline constexpr int CARRIER_SENSE_TICKS = secondsToTicks(CARRIER_SENSE_TIME);  // 14
inline constexpr int IDLE_GUARD_TICKS = secondsToTicks(IDLE_GUARD_TIME);        // 20
inline constexpr int SLOT_GUARD_TICKS = secondsToTicks(SLOT_GUARD_TIME);        // 35
inline constexpr int PULSE_TICKS = secondsToTicks(PULSE_TIME);                  // 69
inline constexpr int TWO_GUARDS_TICKS = secondsToTicks(TWO_GUARDS_TIME);        // 70
inline constexpr int TWO_PULSES_TICKS = secondsToTicks(TWO_PULSES_TIME);        // 138
inline constexpr int SOT_TICKS = secondsToTicks(SOT_TIME);                      // 207
inline constexpr int DATA_PHASE_TICKS = secondsToTicks(DATA_PHASE_TIME);        // 183
inline constexpr int SYNC_SILENCE_TICKS = secondsToTicks(SYNC_SILENCE_TIME);    // 1296

// Trace filter: a line passes when level <= DEBUG_LEVEL and its category
// shares a bit with DEBUG_CATEGORIES.  Compile-time settings.
#ifndef ZORVIN_DEBUG_LEVEL
#define ZORVIN_DEBUG_LEVEL 3
#endif
#ifndef ZORVIN_DEBUG_CATEGORIES
#define ZORVIN_DEBUG_CATEGORIES 8
#endif
// The greatest priority a source may declare: the MAC contends in a 16-bit
// field whose all-ones value, 0xFFFF, stands for "no priority".
inline constexpr int MAX_PRIORITY = 0xFFFE;

inline constexpr int DEBUG_LEVEL = ZORVIN_DEBUG_LEVEL;
inline constexpr int DEBUG_CATEGORIES = ZORVIN_DEBUG_CATEGORIES;
inline constexpr int DBG_CAT_CLOCK = 4;
inline constexpr int DBG_CAT_MAC = 8;
inline constexpr int DBG_CAT_RADIO = 16;

inline constexpr bool tracePasses(int level, int category) {
  return level <= DEBUG_LEVEL && (category & DEBUG_CATEGORIES) != 0;
}

// printf-style trace to standard output (no newline added) when the filter
// passes; otherwise nothing, and the arguments are not formatted.
void debugTraceImpl(const char* format, ...) __attribute__((format(printf, 1, 2)));
#define debugTrace(level, category, ...)                                                 \
  do {                                                                                   \
    if (::model::tracePasses((level), (category))) ::model::debugTraceImpl(__VA_ARGS__); \
  } while (0)

}  // namespace model

#endif  // ZORVIN_MODEL_CONSTANTS_H_
