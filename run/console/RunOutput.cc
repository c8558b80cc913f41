/*
 * Routes all run output into the current stdio FILE. StdioBuf keeps no buffer of its own and
 * passes every character or block straight to that file. Text through stream() and through file()
 * therefore lands in one stdio buffer in call order. redirectTo() swaps the FILE under both at
 * once.
 */
#include "run/console/RunOutput.h"

#include "run/config/MessageForm.h"

namespace run {

RunOutput::StdioBuf::int_type RunOutput::StdioBuf::overflow(int_type c) {
  // An EOF argument asks for no character to be written; not_eof reports success.
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  return std::fputc(traits_type::to_char_type(c), file) == EOF ? traits_type::eof() : c;
}

std::streamsize RunOutput::StdioBuf::xsputn(const char* s, std::streamsize n) {
  return static_cast<std::streamsize>(std::fwrite(s, 1, static_cast<size_t>(n), file));
}

// Maps fflush's result to streambuf's convention: 0 on success, -1 on failure.
int RunOutput::StdioBuf::sync() { return std::fflush(file) == 0 ? 0 : -1; }

RunOutput::RunOutput(std::FILE* standardOutput) : stream_(&buf_) { buf_.file = standardOutput; }

RunOutput::~RunOutput() {
  if (outputFile_ != nullptr) std::fclose(outputFile_);
}

void RunOutput::redirectTo(std::FILE* f, const std::string& name) {
  // The old file is flushed first, so text written before the switch is not left behind in its
  // buffer.
  std::fflush(buf_.file);
  outputFile_ = f;
  outputFileName_ = name;
  buf_.file = f;
}

void RunOutput::putMessage(const std::string& text) { writeMessage(file(), text); }

void RunOutput::completeModuleOutputLine() {
  // Writes a line end only when module output left its last line open, then marks the line closed.
  if (!kit::mout.lineOpen()) return;
  std::fputc('\n', file());
  kit::mout.clearLineOpen();
}

void RunOutput::write(const char* s, std::streamsize n) {
  std::fwrite(s, 1, static_cast<size_t>(n), file());
  // Each piece of module output is flushed at once when autoflush is on.
  autoflush();
}

}  // namespace run
