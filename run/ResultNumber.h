// ResultNumber: a number as the result files write it, the text printf's
// "%.*g" gives with the files' precision (significant digits), produced
// without allocating so that recording a value stays cheap.
#ifndef ZORVIN_RUN_RESULTNUMBER_H_
#define ZORVIN_RUN_RESULTNUMBER_H_

#include <cstddef>

namespace run {

// Room that formatResultNumber() may need for any double at `precision`.
std::size_t resultNumberMaxLength(int precision);

// Writes the number at `first` and returns the end of the text; the range
// must hold resultNumberMaxLength(precision) characters.
char* formatResultNumber(char* first, char* last, double value, int precision);

}  // namespace run

#endif  // ZORVIN_RUN_RESULTNUMBER_H_
