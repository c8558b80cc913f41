// The trace routine that Constants.h declares beside its filter.
#include "model/Constants.h"

#include <cstdarg>
#include <cstdio>

namespace model {

void debugTraceImpl(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::vfprintf(stdout, format, ap);
  va_end(ap);
}

}  // namespace model
