/*
 * Text written through mout reaches Buf, which passes it to the current sink or, with none, to
 * standard output, and notes whether the last chunk ended without a line end; disabling sets
 * badbit, so std::ostream insertions stop before reaching Buf.
 */
#include "kit/ModuleOutput.h"

#include <cstdio>

namespace kit {

ModuleOutputStream mout;

ModuleOutputStream::ModuleOutputStream() : std::ostream(nullptr) { rdbuf(&buf_); }

void ModuleOutputStream::setEnabled(bool enabled) {
  enabled_ = enabled;
  if (enabled) {
    clear();
  } else {
    setstate(std::ios::badbit);
  }
}

void ModuleOutputStream::setSink(ModuleOutputSink* sink) { buf_.sink = sink; }

bool ModuleOutputStream::lineOpen() const { return buf_.lineOpen; }

void ModuleOutputStream::clearLineOpen() { buf_.lineOpen = false; }

ModuleOutputStream::Buf::int_type ModuleOutputStream::Buf::overflow(int_type c) {
  // An EOF request writes nothing and reports success with a non-EOF value, as a streambuf
  // overflow must.
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  char ch = traits_type::to_char_type(c);
  xsputn(&ch, 1);
  return c;
}

std::streamsize ModuleOutputStream::Buf::xsputn(const char* s, std::streamsize n) {
  if (n <= 0) return 0;
  if (sink != nullptr) {
    sink->write(s, n);
  } else {
    std::fwrite(s, 1, static_cast<size_t>(n), stdout);
  }
  lineOpen = s[n - 1] != '\n';
  return n;
}

}  // namespace kit
