/*
 * Formats error texts printf-style and builds RuntimeError, keeping the class name and full path
 * of a given or current context module. vformat measures with a first vsnprintf into a stack
 * buffer and formats again on the heap only when that was too short; strprintf, format and user
 * all use it.
 */
#include "kit/Error.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "kit/Module.h"
#include "kit/Simulation.h"

namespace kit {

namespace {

// Built without formatting: the formatter is what failed.
[[noreturn]] void formatFailed(const char* fmt) {
  throw RuntimeError(std::string("Cannot format the text `") + fmt + "'", nullptr);
}

std::string vformat(const char* fmt, va_list ap) {
  va_list copy;
  // vsnprintf consumes the va_list, so the first pass works on a copy and ap stays usable for the
  // second pass.
  va_copy(copy, ap);
  char small[256];
  int n = std::vsnprintf(small, sizeof small, fmt, copy);
  va_end(copy);
  if (n < 0) formatFailed(fmt);
  // n counts characters without the terminating null: n = 255 still fits the 256-byte buffer,
  // while n = 256 takes the second pass with 257 bytes.
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, n);
  std::vector<char> big(static_cast<size_t>(n) + 1);
  if (std::vsnprintf(big.data(), big.size(), fmt, ap) != n) formatFailed(fmt);
  return std::string(big.data(), n);
}

}  // namespace

std::string strprintf(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = vformat(fmt, ap);
  va_end(ap);
  return s;
}

RuntimeError::RuntimeError(std::string text) : text_(std::move(text)) { captureContext(simulation.contextModule()); }

RuntimeError::RuntimeError(std::string text, const Module* context) : text_(std::move(text)) {
  captureContext(context);
}

void RuntimeError::captureContext(const Module* m) {
  if (m == nullptr) return;
  hasModule_ = true;
  moduleClass_ = m->className();
  modulePath_ = m->fullPath();
}

RuntimeError RuntimeError::format(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = vformat(fmt, ap);
  va_end(ap);
  return RuntimeError(std::move(s));
}

RuntimeError RuntimeError::user(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = vformat(fmt, ap);
  va_end(ap);
  return RuntimeError("User error: " + s);
}

void assertionFailed(const char* conditionText, const char* source, int line) {
  throw RuntimeError::user("ASSERT: condition %s false, %s line %d", conditionText, source, line);
}

}  // namespace kit
