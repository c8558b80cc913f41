// ResultNumber: a number as the result files write it, the text printf's
// "%.*g" gives with the files' precision (significant digits), produced
// without allocating so that recording a value stays cheap.
#ifndef ZORVIN_RUN_RESULTNUMBER_H_
#define ZORVIN_RUN_RESULTNUMBER_H_

#include <cstddef>

namespace run {

// The largest precision the result files accept (`output-vector-precision`,
// `output-scalar-precision`).  A double carries at most 17 significant
// digits; the bound leaves ample room beyond that and keeps every number in
// a buffer of under a hundred characters.
inline constexpr int kMaxResultPrecision = 64;

// Room that formatResultNumber() may need for any double at `precision`.
std::size_t resultNumberMaxLength(int precision);

// Writes the number at `first` and returns the end of the text; the range
// must hold resultNumberMaxLength(precision) characters.  A number that
// does not fit raises a kit::RuntimeError: a result is never written as an
// empty or cut text.
char* formatResultNumber(char* first, char* last, double value, int precision);

}  // namespace run

#endif  // ZORVIN_RUN_RESULTNUMBER_H_
