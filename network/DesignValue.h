// DesignValue: one value the network assigns to a parameter of its own
// design (priority bits, sources, a source's priority, ...), which the
// configuration may replace when the run opens the design values.
//
// takeDesignValue(p, range) runs right after the build assigned the fixed
// value to `p`.  It asks the environment for a configured value
// (kit::Environment::readDesignValue); without one `p` keeps what the build
// assigned, untouched, and the call returns false.  A configured value is
// checked at once, before the run starts: a constant number must lie in
// the range (and be whole when the range says so); a random expression is
// accepted only where the range allows one, and is then drawn where the
// model reads it.  A value outside raises
//   Configuration error: <parameter path>=<value>: <range text>
#ifndef ZORVIN_NETWORK_DESIGNVALUE_H_
#define ZORVIN_NETWORK_DESIGNVALUE_H_

#include "kit/Param.h"

namespace network {

struct DesignRange {
  double least;
  double greatest;
  bool whole;          // an integer
  bool randomAllowed;  // a random expression may stand for it
  const char* text;    // the range as the error states it
};

bool takeDesignValue(kit::Param& p, const DesignRange& range);

// The ranges of the design values.
inline constexpr DesignRange PRIORITY_BITS{1, 16, true, false, "priority bits are an integer from 1 to 16"};
inline constexpr int MAX_SOURCES = 64;
inline constexpr DesignRange SOURCES{0, MAX_SOURCES, true, false, "sources per node are an integer from 0 to 64"};
inline constexpr DesignRange ACTIVATION_TIME{0, 1e300, false, false, "an activation time is a constant from 0 s on"};
inline constexpr DesignRange PRIORITY{0, 65534, true, true,
                                      "a priority is an integer from 0 to 65534, or a random expression"};
inline constexpr DesignRange DATA_LENGTH{0, 65535, true, false, "a message length is an integer from 0 to 65535"};
inline constexpr DesignRange INTERVAL{0, 1e300, false, true,
                                      "an interval is a constant from 0 s on (0: no messages), or a random expression"};
inline constexpr DesignRange CLOCK_SKEW{-0.1, 0.1, false, true,
                                        "a clock skew is from -0.1 to 0.1 per tick, or a random expression"};
inline constexpr DesignRange PROPAGATION_DELAY{0, 0.001, false, true,
                                               "a propagation delay is from 0 to 0.001 s, or a random expression"};

}  // namespace network

#endif  // ZORVIN_NETWORK_DESIGNVALUE_H_
