#include "run/console/TimeFormat.h"

#include <gtest/gtest.h>

namespace {

struct SimTimeCase {
  double t;
  const char* text;
};

// One case per unit range, plus the boundaries where the unit changes.
TEST(TimeFormat, SimTimeInEveryRange) {
  const SimTimeCase cases[] = {
      {0, "0.0000000  ( 0.00s)"},
      {5e-10, "5.00000100e-10 ( <1ns)"},  // the 1e-16 bias shows at this
                                          // scale
      {1e-7, "1.00000000e-07 (100ns)"},
      {2.5e-5, "2.50000000e-05 ( 25us)"},
      {0.25, "0.2500000000 (250ms)"},
      {9.5, "     9.5  ( 9.50s)"},
      {10.2, "    10.2  (10.20s)"},  // 1019.9999999999999 hundredths in binary
      {2.3, "     2.3  ( 2.30s)"},
      {1, "       1  ( 1.00s)"},
      {75.5, "    75.5 ( 1m 15s)"},
      {7200, "    7200 ( 2h  0m)"},
      {90000, "   90000 ( 1d  1h)"},
      {1e7, "1.00000000e+07 (115d)"},
  };
  for (const SimTimeCase& c : cases) EXPECT_EQ(run::formatSimTime(c.t), c.text) << "t=" << c.t;
}

TEST(TimeFormat, BiasLiftsValuesJustBelowAUnitBoundary) {
  // 1e-9 - 5e-17 is below 1 ns, but is shown as 1 ns.
  EXPECT_EQ(run::formatSimTime(1e-9 - 5e-17), "1.00000005e-09 (  1ns)");
}

TEST(TimeFormat, ElapsedInEveryRange) {
  EXPECT_EQ(run::formatElapsed(5), "0.005s (0m 00s)");
  EXPECT_EQ(run::formatElapsed(75250), "75.250s (1m 15s)");
  EXPECT_EQ(run::formatElapsed(3599999), "3599.999s (59m 59s)");
  EXPECT_EQ(run::formatElapsed(3600000), "3600.000s (1h 00m)");
  EXPECT_EQ(run::formatElapsed(86399000), "86399.000s (23h 59m)");
  EXPECT_EQ(run::formatElapsed(90061001), "90061.001s (1d 01h)");
}

}  // namespace
