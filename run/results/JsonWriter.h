// JsonWriter: JSON text built into one string, for records that a program
// writes as one line each (JSON Lines): the text never holds a line break,
// since strings escape every control character.
//
// The caller nests the calls as the document nests (a key() before every
// value inside an object, none inside an array); the writer places the
// commas and the colons.  Strings are written byte for byte apart from the
// escapes (", \ and the control characters below 0x20 as \uXXXX or their
// short forms), so that UTF-8 text is written as it stands.  A byte that
// belongs to no well-formed UTF-8 sequence (a stray continuation byte, a cut
// or overlong sequence, an encoded surrogate, anything above U+10FFFF) is
// written as the escape of the lone surrogate U+DC00 + byte (\udc80 ..
// \udcff): the text stays valid UTF-8 and JSON, and the escape cannot stand
// for text, since text holds no surrogates, so a reader gets the bytes back
// (in Python, json.loads then str.encode("utf-8", "surrogateescape")).  A double is
// written in the shortest form that reads back as the same double; JSON has
// no infinities and no NaN, so those are written as the strings "inf",
// "-inf" and "nan".
#ifndef ZORVIN_RUN_JSONWRITER_H_
#define ZORVIN_RUN_JSONWRITER_H_

#include <string>
#include <string_view>
#include <vector>

namespace run {

// The shortest decimal text that reads back as the same double ("inf",
// "-inf" and "nan" for those).
std::string shortestText(double number);

class JsonWriter {
 public:
  JsonWriter& beginObject();
  JsonWriter& endObject();
  JsonWriter& beginArray();
  JsonWriter& endArray();
  // The key of the next value of the object being written.
  JsonWriter& key(std::string_view name);

  JsonWriter& value(std::string_view text);
  JsonWriter& value(const char* text) { return value(std::string_view(text)); }
  JsonWriter& value(const std::string& text) { return value(std::string_view(text)); }
  JsonWriter& value(long long number);
  JsonWriter& value(long number) { return value(static_cast<long long>(number)); }
  JsonWriter& value(int number) { return value(static_cast<long long>(number)); }
  JsonWriter& value(unsigned number) { return value(static_cast<long long>(number)); }
  JsonWriter& value(double number);
  JsonWriter& value(bool b);
  JsonWriter& null();

  // A key and its value in one call.
  template <typename T>
  JsonWriter& field(std::string_view name, const T& v) {
    return key(name).value(v);
  }

  const std::string& text() const { return text_; }

 private:
  // Before a value or a key: the comma that separates it from the one
  // before, unless it follows its key.
  void separate();
  void open(char bracket);
  void close(char bracket);
  void string(std::string_view text);

  std::string text_;
  // Per open object or array: whether it holds an element yet.
  std::vector<bool> hasElement_;
  bool afterKey_ = false;
};

}  // namespace run

#endif  // ZORVIN_RUN_JSONWRITER_H_
