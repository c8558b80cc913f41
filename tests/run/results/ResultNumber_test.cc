/*
 * Compares result-number formatting with the C library's "%.*g" across values and precisions,
 * including negative, zero and very large precisions, infinities, NaN and denormals. Each buffer
 * is sized by resultNumberMaxLength, and a buffer that is too small must throw rather than
 * truncate.
 */
#include "run/results/ResultNumber.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "kit/Error.h"

namespace {

std::string format(double v, int precision) {
  std::vector<char> buf(run::resultNumberMaxLength(precision));
  // formatResultNumber returns the end of what it wrote, so the string is the range from the
  // buffer start to that pointer.
  return std::string(buf.data(), run::formatResultNumber(buf.data(), buf.data() + buf.size(), v, precision));
}

TEST(ResultNumber, WritesWhatPrintfGeneralFormatWrites) {
  const double inf = std::numeric_limits<double>::infinity();
  const double values[] = {0,
                           -0.0,
                           0.1,
                           100.0003,
                           100.000312,
                           0.123456,
                           12.5,
                           1e-4,
                           1e-5,
                           1e11,
                           1e12,
                           999999999999.0,
                           123456789012345.0,
                           2.0 / 3,
                           -1.5e-7,
                           5e-324,
                           1.7976931348623157e308,
                           inf,
                           -inf,
                           std::nan("")};
  // printf treats a negative precision as the default of 6 and a precision of 0 as 1, so those
  // cases must match that behaviour.
  for (int precision : {-1, 0, 1, 3, 6, 12, 17, 30, 400}) {
    for (double v : values) {
      char expected[1024];
      // The expected text comes from the platform's printf, so the test follows whatever it
      // prints.
      std::snprintf(expected, sizeof expected, "%.*g", precision, v);
      EXPECT_EQ(format(v, precision), expected) << "precision " << precision << " value " << expected;
    }
  }
}

TEST(ResultNumber, ANumberThatDoesNotFitRaisesInsteadOfBeingCut) {
  char small[6];
  try {
    // "100.000312" needs 10 characters, which do not fit in 6 bytes.
    char* end = run::formatResultNumber(small, small + sizeof small, 100.000312, 12);
    FAIL() << "wrote `" << std::string(small, end) << "'";
  } catch (const kit::RuntimeError& e) {
    EXPECT_EQ(e.text(), "Cannot format the result 100 with 12 significant digits");
  }
}

TEST(ResultNumber, DefaultAndReducedPrecision) {
  EXPECT_EQ(format(0.1, 12), "0.1");
  EXPECT_EQ(format(100.0003, 12), "100.0003");
  EXPECT_EQ(format(100.000312, 12), "100.000312");
  // The exponent 12 is not below the precision 12, so %g switches to scientific form.
  EXPECT_EQ(format(1e12, 12), "1e+12");
  // An exponent of -5 is below -4, so scientific form is used with a two-digit exponent.
  EXPECT_EQ(format(0.00001, 12), "1e-05");
  EXPECT_EQ(format(0.123456, 3), "0.123");
  EXPECT_EQ(format(12.5, 3), "12.5");
}

}  // namespace
