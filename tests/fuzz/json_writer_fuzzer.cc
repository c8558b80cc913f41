// Writes arbitrary bytes as a key and a value of a JSON object and reads the
// text back with a decoder of its own that follows the writer's documented
// rule (\udc80..\udcff stand for single bytes).  Invariants: the text is
// well-formed UTF-8 with no byte below 0x20, and both strings read back as
// exactly the bytes given.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "run/results/JsonWriter.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// The UTF-8 encoding of a code point below U+10000 (what a \uXXXX escape of
// the writer can name, apart from the surrogates that stand for bytes).
void appendUtf8(std::string& out, unsigned code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xc0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3f));
  } else {
    out += static_cast<char>(0xe0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3f));
    out += static_cast<char>(0x80 | (code & 0x3f));
  }
}

// Reads the JSON string that starts at text[i] (its opening quote); i ends
// after its closing quote.
std::string readString(std::string_view text, std::size_t& i) {
  check(text.at(i++) == '"');
  std::string out;
  while (text.at(i) != '"') {
    const char c = text[i++];
    check(static_cast<unsigned char>(c) >= 0x20);
    if (c != '\\') {
      out += c;
      continue;
    }
    const char e = text.at(i++);
    if (e == 'u') {
      const unsigned code = std::stoul(std::string(text.substr(i, 4)), nullptr, 16);
      i += 4;
      if (code >= 0xdc80 && code <= 0xdcff) {
        out += static_cast<char>(code - 0xdc00);
      } else {
        check(code < 0xd800 || code > 0xdfff);  // no other surrogate is written
        appendUtf8(out, code);
      }
    } else {
      const std::string_view from = "\"\\nrt", to = "\"\\\n\r\t";
      check(from.find(e) != std::string_view::npos);
      out += to[from.find(e)];
    }
  }
  ++i;
  return out;
}

// Whether the text is well-formed UTF-8, by the standard's table of lead
// and second bytes.
bool wellFormed(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char b = text[i];
    std::size_t n = b < 0x80                 ? 1
                    : b >= 0xc2 && b <= 0xdf ? 2
                    : b >= 0xe0 && b <= 0xef ? 3
                    : b >= 0xf0 && b <= 0xf4 ? 4
                                             : 0;
    if (n == 0 || i + n > text.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
      const unsigned char c = text[i + k];
      if (c < 0x80 || c > 0xbf) return false;
    }
    const unsigned char second = n > 1 ? text[i + 1] : 0x80;
    if ((b == 0xe0 && second < 0xa0) || (b == 0xed && second > 0x9f) || (b == 0xf0 && second < 0x90) ||
        (b == 0xf4 && second > 0x8f))
      return false;
    i += n;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  run::JsonWriter json;
  json.beginObject().field(bytes, bytes).endObject();
  const std::string& text = json.text();
  check(wellFormed(text));
  std::size_t i = 1;
  check(text[0] == '{');
  check(readString(text, i) == bytes);
  check(text.at(i++) == ':');
  check(readString(text, i) == bytes);
  check(text.substr(i) == "}");
  return 0;
}
