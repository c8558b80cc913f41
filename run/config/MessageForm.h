// MessageForm: how the program shows a message of its own (an error, a
// warning, a stop reason) among the run output: set off by an empty line
// before and after and marked "<!> ", then flushed at once, so that it is
// seen even when the program ends abruptly afterwards.
#ifndef ZORVIN_RUN_MESSAGEFORM_H_
#define ZORVIN_RUN_MESSAGEFORM_H_

#include <cstdio>
#include <string>

namespace run {

// Writes "\n<!> " text "\n\n" to out and flushes it.
void writeMessage(std::FILE* out, const std::string& text);

}  // namespace run

#endif  // ZORVIN_RUN_MESSAGEFORM_H_
