/*
 * Writes and flushes the prompt, then reads the answer with readLine(), which builds it from
 * readByte() calls.
 */
#include "run/console/Prompt.h"

#include <unistd.h>

#include <cerrno>

#include "kit/Simulation.h"
#include "run/console/RunOutput.h"
#include "run/console/StopSignals.h"

namespace run {

bool Prompt::ask(const std::string& prompt, const std::string& defaultValue, bool hasDefault, std::string& answer) {
  std::fputs(prompt.c_str(), output_.file());
  if (hasDefault) std::fprintf(output_.file(), "(default: %s) ", defaultValue.c_str());
  // Flushed so the prompt is visible before readByte() starts waiting.
  std::fflush(output_.file());
  return readLine(answer);
}

bool Prompt::readLine(std::string& answer) {
  constexpr size_t kLongest = 511;
  answer.clear();
  int c = readByte();
  // EOF on the first byte means no answer. EOF later in the line still returns true with what was
  // read.
  if (c == EOF) return false;
  bool cut = false;
  for (; c != EOF && c != '\n'; c = readByte()) {
    // cut latches. From the first NUL, or once 511 characters are kept, nothing more is added, but
    // bytes are still read up to '\n'. A 600-character line gives a 511-character answer.
    cut = cut || c == '\0' || answer.size() == kLongest;
    if (!cut) answer.push_back(static_cast<char>(c));
  }
  return true;
}

int Prompt::readByte() {
  const int fd = fileno(in_);
  if (fd < 0) {  // a stream without a descriptor (in memory) never waits
    kit::Simulation::checkStopRequest();
    return std::fgetc(in_);
  }
  for (;;) {
    if (!waitReadableOrStop(fd)) kit::Simulation::raiseStopRequest();
    unsigned char c;
    const ssize_t n = read(fd, &c, 1);
    if (n == 1) return c;
    // EINTR and EAGAIN loop back to waiting; an end of input or any other error ends the answer as
    // EOF.
    if (n == 0 || (errno != EINTR && errno != EAGAIN)) return EOF;
  }
}

}  // namespace run
