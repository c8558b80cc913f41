/*
 * Formats simulated times and elapsed wall-clock milliseconds for the console. formatSimTime picks
 * its unit by magnitude from t + 1e-16; whole() rounds the parenthesised units down after a small
 * nudge.
 */
#include "run/console/TimeFormat.h"

#include "kit/Error.h"

namespace run {

namespace {

// Whole units in x (a time already expressed in that unit).  The small
// nudge forgives the binary representation of decimal fractions: 10.2 s is
// 1019.9999999999999 hundredths, and must show as 10.20 s.
long whole(double x) { return static_cast<long>(x + 1e-6); }

}  // namespace

std::string formatSimTime(kit::SimTime t) {
  if (t == 0) return "0.0000000  ( 0.00s)";
  // The tiny offset only affects the printed number and the unit thresholds; t = 0 was handled
  // above so it prints a fixed form.
  const double tt = t + 1e-16;
  if (tt < 1e-9) return kit::strprintf("%8.8e ( <1ns)", tt);
  if (tt < 1e-6) return kit::strprintf("%8.8e (%3dns)", tt, static_cast<int>(whole(tt * 1e9)));
  if (tt < 1e-3) return kit::strprintf("%8.8e (%3dus)", tt, static_cast<int>(whole(tt * 1e6)));
  // For example 0.25 gives whole(250.0) = 250, printed "0.2500000000 (250ms)".
  if (tt < 1) return kit::strprintf("%.10f (%3dms)", tt, static_cast<int>(whole(tt * 1e3)));
  if (tt < 60) {
    // For example 10.2: 1019.9999999999999 + 1e-6 truncates to 1020, giving "(10.20s)".
    const long hundredths = whole(tt * 100);
    return kit::strprintf("%8.8g  (%2d.%2.2ds)", tt, static_cast<int>(hundredths / 100),
                          static_cast<int>(hundredths % 100));
  }
  // Whole seconds for the minute, hour and day forms; for example 3725 s gives "(1h  2m)".
  const long s = whole(tt);
  if (tt < 3600) {
    return kit::strprintf("%8.8g (%2dm %2ds)", tt, static_cast<int>(s / 60), static_cast<int>(s % 60));
  }
  if (tt < 86400) {
    return kit::strprintf("%8.8g (%2dh %2dm)", tt, static_cast<int>(s / 3600), static_cast<int>(s % 3600 / 60));
  }
  if (tt < 8640000) {
    return kit::strprintf("%8.8g (%2dd %2dh)", tt, static_cast<int>(s / 86400), static_cast<int>(s % 86400 / 3600));
  }
  // From 100 days (8640000 s) on, the day count is printed with %g as a double.
  return kit::strprintf("%8.8e (%2gd)", tt, static_cast<double>(whole(tt / 86400)));
}

// For example 75250 gives s = 75 and ms = 250, printed "75.250s (1m 15s)".
std::string formatElapsed(long milliseconds) {
  const long s = milliseconds / 1000;
  const int ms = static_cast<int>(milliseconds % 1000);
  if (s < 3600)
    return kit::strprintf("%ld.%.3ds (%dm %02ds)", s, ms, static_cast<int>(s / 60), static_cast<int>(s % 60));
  // A day or more shows days and hours; between one hour and one day, hours and minutes.
  if (s >= 86400) {
    return kit::strprintf("%ld.%.3ds (%dd %02dh)", s, ms, static_cast<int>(s / 86400),
                          static_cast<int>(s % 86400 / 3600));
  }
  return kit::strprintf("%ld.%.3ds (%dh %02dm)", s, ms, static_cast<int>(s / 3600), static_cast<int>(s % 3600 / 60));
}

}  // namespace run
