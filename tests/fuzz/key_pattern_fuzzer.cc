// Compiles arbitrary keys as patterns and matches them against arbitrary
// strings.  Input: a mode byte (old-wildcard mode when odd), the key, then
// '\n'-separated subjects.  Invariants: only a key with '{' can be refused,
// and a literal key matches exactly itself.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kit/Error.h"
#include "run/config/KeyPattern.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const bool oldWildcards = data[0] & 1;
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  size_t nl = input.find('\n');
  std::string_view key = input.substr(0, nl);
  std::string_view rest = nl == std::string_view::npos ? std::string_view() : input.substr(nl + 1);

  try {
    run::KeyPattern p = run::KeyPattern::compile(key, oldWildcards);
    if (p.isLiteral() && !p.matches(key)) std::abort();
    for (int n = 0; n < 16; ++n) {
      size_t end = rest.find('\n');
      std::string_view subject = rest.substr(0, end);
      bool m = p.matches(subject);
      if (p.isLiteral() && m != (subject == key)) std::abort();
      if (end == std::string_view::npos) break;
      rest = rest.substr(end + 1);
    }
  } catch (const kit::RuntimeError&) {
    if (key.find('{') == std::string_view::npos) std::abort();
  }
  return 0;
}
