/*
 * Writes text between blank lines, marked "<!> ", then flushes.
 */
#include "run/config/MessageForm.h"

namespace run {

void writeMessage(std::FILE* out, const std::string& text) {
  std::fprintf(out, "\n<!> %s\n\n", text.c_str());
  std::fflush(out);
}

}  // namespace run
