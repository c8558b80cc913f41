#include "run/results/ResultNumber.h"

#include <charconv>
#include <cstdio>
#include <system_error>

#include "kit/Error.h"

namespace run {

namespace {

// printf reads a negative precision as none (6) and a zero one as 1.
int effectivePrecision(int precision) {
  if (precision < 0) return 6;
  return precision == 0 ? 1 : precision;
}

}  // namespace

std::size_t resultNumberMaxLength(int precision) {
  // At most `precision` significant digits, plus sign, point, the leading
  // "0.000" of small numbers or an exponent such as "e-308".
  return static_cast<std::size_t>(effectivePrecision(precision)) + 16;
}

char* formatResultNumber(char* first, char* last, double value, int precision) {
  const int p = effectivePrecision(precision);
  // to_chars with a precision is specified to give printf's "%.*g" text in
  // the C locale, and is several times faster.
  std::to_chars_result r = std::to_chars(first, last, value, std::chars_format::general, p);
  if (r.ec == std::errc()) return r.ptr;
  const std::ptrdiff_t room = last - first;
  const int n = room > 0 ? std::snprintf(first, static_cast<std::size_t>(room), "%.*g", p, value) : -1;
  if (n < 0 || n >= room)
    throw kit::RuntimeError::format("Cannot format the result %g with %d significant digits", value, p);
  return first + n;
}

}  // namespace run
