// TimeFormat: the two ways the console writes a time.
//
//   formatSimTime(t)    the T= form of a simulated time: the number, then in
//                       parentheses the same time in the unit that suits its
//                       magnitude ("     9.5  ( 9.50s)", "1.00000000e-07
//                       (100ns)").  The printed number and the choice of unit
//                       use t + 1e-16; the whole units in parentheses forgive
//                       the binary representation of decimal fractions, so
//                       10.2 s shows as "(10.20s)", not "(10.19s)".  t = 0 is
//                       always "0.0000000  ( 0.00s)".
//   formatElapsed(ms)   the run clock: whole seconds and milliseconds, then
//                       minutes and seconds, hours and minutes, or days and
//                       hours ("75.250s (1m 15s)").
//
// Both are pure functions of their argument.
#ifndef ZORVIN_RUN_TIMEFORMAT_H_
#define ZORVIN_RUN_TIMEFORMAT_H_

#include <string>

#include "kit/SimTime.h"

namespace run {

std::string formatSimTime(kit::SimTime t);
std::string formatElapsed(long milliseconds);

}  // namespace run

#endif  // ZORVIN_RUN_TIMEFORMAT_H_
