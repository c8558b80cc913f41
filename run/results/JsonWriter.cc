/*
 * Builds JSON text in text_ through chained calls. A stack of flags, one per open object or array,
 * records whether that container already has an element. separate() uses it to put a comma before
 * every element but the first, and a key sets afterKey_ so that its value gets no comma. Callers
 * must pair begin and end calls and alternate key and value inside objects; nothing checks this.
 */
#include "run/results/JsonWriter.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace run {

// With no container open, no comma is ever written.
void JsonWriter::separate() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!hasElement_.empty()) {
    if (hasElement_.back()) text_ += ',';
    hasElement_.back() = true;
  }
}

void JsonWriter::open(char bracket) {
  separate();
  text_ += bracket;
  hasElement_.push_back(false);
}

void JsonWriter::close(char bracket) {
  hasElement_.pop_back();
  text_ += bracket;
}

JsonWriter& JsonWriter::beginObject() {
  open('{');
  return *this;
}

JsonWriter& JsonWriter::endObject() {
  close('}');
  return *this;
}

JsonWriter& JsonWriter::beginArray() {
  open('[');
  return *this;
}

JsonWriter& JsonWriter::endArray() {
  close(']');
  return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
  separate();
  string(name);
  text_ += ':';
  afterKey_ = true;
  return *this;
}

JsonWriter& JsonWriter::value(std::string_view text) {
  separate();
  string(text);
  return *this;
}

JsonWriter& JsonWriter::value(long long number) {
  separate();
  text_ += std::to_string(number);
  return *this;
}

std::string shortestText(double number) {
  char buffer[32];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, number);
  // The shortest text that reads back as the same double; on a conversion error the result is
  // empty.
  return std::string(buffer, error == std::errc() ? end : buffer);
}

JsonWriter& JsonWriter::value(double number) {
  // JSON has no literal for NaN or infinity, so these are written as the strings "nan", "inf" and
  // "-inf".
  if (std::isnan(number)) return value("nan");
  if (std::isinf(number)) return value(number > 0 ? "inf" : "-inf");
  separate();
  text_ += shortestText(number);
  return *this;
}

JsonWriter& JsonWriter::value(bool b) {
  separate();
  text_ += b ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::null() {
  separate();
  text_ += "null";
  return *this;
}

namespace {

// The length of the well-formed UTF-8 sequence that starts at text[i], 0
// when none does: no overlong forms, no surrogates (U+D800..U+DFFF), nothing
// above U+10FFFF, the rule of every strict decoder.
std::size_t utf8Length(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned lead = byte(i);
  if (lead < 0x80) return 1;
  std::size_t length;
  unsigned low = 0x80, high = 0xbf;  // the bounds of the second byte
  // Leads 0xc0 and 0xc1 could only start overlong forms, and 0xf5 and above go past U+10FFFF, so
  // they fall to the final branch along with stray continuation bytes.
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    // Narrowing the second byte's range rejects overlong forms after 0xe0 and surrogates after
    // 0xed; the four-byte branch does the same for overlong forms and for code points above
    // U+10FFFF.
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    return 0;
  }
  // The length is checked against the text before any continuation byte is read, so a lone 0xc3 at
  // the end returns 0.
  if (i + length > text.size() || byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k)
    if (byte(i + k) < 0x80 || byte(i + k) > 0xbf) return 0;
  return length;
}

void appendEscape(std::string& out, unsigned code) {
  char escape[8];
  std::snprintf(escape, sizeof escape, "\\u%04x", code);
  out += escape;
}

}  // namespace

void JsonWriter::string(std::string_view text) {
  text_ += '"';
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    const std::size_t length = utf8Length(text, i);
    if (length == 0) {
      // A byte of no well-formed sequence: the lone surrogate U+DC00 + byte,
      // which a strict writer never produces from text, so it stands for
      // that byte alone.
      appendEscape(text_, 0xdc00 + static_cast<unsigned char>(c));
      ++i;
      continue;
    }
    if (length > 1) {
      // Multibyte sequences are copied unchanged, so valid UTF-8 passes through as it is.
      text_.append(text, i, length);
      i += length;
      continue;
    }
    switch (c) {
      case '"': text_ += "\\\""; break;
      case '\\': text_ += "\\\\"; break;
      case '\n': text_ += "\\n"; break;
      case '\t': text_ += "\\t"; break;
      case '\r': text_ += "\\r"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          appendEscape(text_, static_cast<unsigned char>(c));
        } else {
          text_ += c;
        }
    }
    ++i;
  }
  text_ += '"';
}

}  // namespace run
