/*
 * Tests parsing of "start..end" interval strings into a window, the window's containment check,
 * and the errors raised for malformed values, whose messages quote the key passed to parse.
 */
#include "run/results/VectorWindow.h"

#include <gtest/gtest.h>

#include "tests/run/results/ResultFiles_helper.h"

namespace {

using resultfiles::errorOf;
using run::VectorWindow;

TEST(VectorWindow, IntervalForms) {
  // A missing bound parses as 0, and bounds take unit suffixes; for example "1h 30m" is 3600 +
  // 1800 = 5400 seconds, and a bare number counts as seconds.
  struct Case {
    const char* value;
    double start, end;
  } cases[] = {
      {"10..20", 10, 20},   {"10..", 10, 0},          {"..100", 0, 100},      {"0..0", 0, 0},       {"..", 0, 0},
      {" 2s .. 3s ", 2, 3}, {"1m..1h 30m", 60, 5400}, {"1.5..2.5", 1.5, 2.5}, {"500ms..2", 0.5, 2},
  };
  for (const Case& c : cases) {
    VectorWindow w = VectorWindow::parse("k", c.value);
    EXPECT_EQ(w.start, c.start) << c.value;
    EXPECT_EQ(w.end, c.end) << c.value;
  }
}

// An end of 0 means no upper limit, so "10.." and "0..0" accept arbitrarily late times.
TEST(VectorWindow, BoundsAreInclusiveAndZeroEndIsOpen) {
  VectorWindow closed = VectorWindow::parse("k", "10..20");
  EXPECT_FALSE(closed.contains(9.999));
  EXPECT_TRUE(closed.contains(10));
  EXPECT_TRUE(closed.contains(20));
  EXPECT_FALSE(closed.contains(20.001));
  VectorWindow open = VectorWindow::parse("k", "10..");
  EXPECT_FALSE(open.contains(9));
  EXPECT_TRUE(open.contains(1e9));
  VectorWindow all = VectorWindow::parse("k", "0..0");
  EXPECT_TRUE(all.contains(0));
  EXPECT_TRUE(all.contains(1e9));
}

TEST(VectorWindow, MalformedIntervalsAreRefusedWithKeyAndValue) {
  // Each message quotes key and raw value; only a missing ".." adds a reason, while bad numbers,
  // stray tokens and unknown units like "min" get none.
  struct Case {
    const char* value;
    const char* message;
  } cases[] = {
      {"10", "Error in output vector interval a.b.interval=10 -- contains no `..'"},
      {"10.20", "Error in output vector interval a.b.interval=10.20 -- contains no `..'"},
      {"abc..20", "Error in output vector interval a.b.interval=abc..20"},
      {"10..20x", "Error in output vector interval a.b.interval=10..20x"},
      {"10 5..", "Error in output vector interval a.b.interval=10 5.."},
      {"1min..", "Error in output vector interval a.b.interval=1min.."},
  };
  for (const Case& c : cases) EXPECT_EQ(errorOf([&] { VectorWindow::parse("a.b.interval", c.value); }), c.message);
}

}  // namespace
