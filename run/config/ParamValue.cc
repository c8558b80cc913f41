/*
 * Turns a parameter's value text into a tagged ParamValue and later stores it into a kit::Param.
 * parse tries its rules in a fixed order and the first that accepts wins, so "12" becomes LONG
 * before it could be DOUBLE. The helpers below recognise function calls and xmldoc(...) without
 * touching any file; only assign opens one.
 */
#include "run/config/ParamValue.h"

#include <cerrno>
#include <cstdlib>

#include "kit/FunctionType.h"
#include "kit/Param.h"
#include "run/config/ValueConversions.h"
#include "run/config/XmlDocument.h"

namespace run {

namespace {

bool onlyChars(std::string_view text, std::string_view allowed) {
  return text.find_first_not_of(allowed) == std::string_view::npos;
}

bool isIdentStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool isIdentChar(char c) { return isIdentStart(c) || (c >= '0' && c <= '9'); }

// A constant argument: a complete decimal number, or a time with units.
bool parseArgument(std::string_view text, double& out) {
  // scanReal must consume every character; otherwise the text is tried as a time.
  if (!text.empty() && scanReal(text) == text.size()) return parseReal(text, out);
  return parseTime(text, out);
}

bool parseFunctionCall(std::string_view text, ParamValue& out) {
  size_t i = 0;
  if (text.empty() || !isIdentStart(text[0])) return false;
  while (i < text.size() && isIdentChar(text[i])) ++i;
  // The text needs "name(" and a final ')', so text like "f(x)y" fails here because it ends in
  // 'y'.
  if (i >= text.size() || text[i] != '(' || text.back() != ')') return false;
  std::string name(text.substr(0, i));
  std::string inner;
  // Blanks and tabs are removed everywhere inside the parentheses, so "f( 1 , 2 )" reads like
  // "f(1,2)".
  for (char c : text.substr(i + 1, text.size() - i - 2))
    if (c != ' ' && c != '\t') inner += c;

  double args[4];
  int argc = 0;
  if (!inner.empty()) {
    size_t start = 0;
    for (;;) {
      size_t comma = inner.find(',', start);
      std::string_view arg =
          std::string_view(inner).substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      // The count is checked before parsing, so a fifth argument rejects the call instead of
      // writing past args. Empty parentheses give argc 0.
      if (argc == 4 || !parseArgument(arg, args[argc])) return false;
      ++argc;
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  // The registry is asked for this name with this argument count; a nullptr answer rejects the
  // text.
  const kit::FunctionType* fn = kit::FunctionType::find(name, argc);
  if (fn == nullptr) return false;
  out.kind = ParamValue::FUNCTION;
  out.function = fn;
  out.argCount = argc;
  for (int k = 0; k < argc; ++k) out.args[k] = args[k];
  return true;
}

// A double-quoted string at the start of text (no escapes); its length
// including the quotes, 0 when there is none.
size_t quotedLength(std::string_view text) {
  // For text starting with the quoted name "a.xml" this returns 7: the two quotes and the five
  // characters between them.
  if (text.empty() || text[0] != '"') return 0;
  size_t close = text.find('"', 1);
  return close == std::string_view::npos ? 0 : close + 1;
}

bool parseXmldoc(std::string_view text, ParamValue& out) {
  constexpr std::string_view kHead = "xmldoc(";
  if (text.substr(0, kHead.size()) != kHead || text.back() != ')') return false;
  std::string_view inner = trimBlanks(text.substr(kHead.size(), text.size() - kHead.size() - 1));
  size_t fileLen = quotedLength(inner);
  if (fileLen == 0) return false;
  std::string file(inner.substr(1, fileLen - 2));
  std::string path;
  std::string_view rest = trimBlanks(inner.substr(fileLen));
  if (!rest.empty()) {
    if (rest[0] != ',') return false;
    rest = trimBlanks(rest.substr(1));
    size_t pathLen = quotedLength(rest);
    // The path string must end the inner text exactly; anything after it rejects the value.
    if (pathLen == 0 || pathLen != rest.size()) return false;
    path = std::string(rest.substr(1, pathLen - 2));
  }
  out.kind = ParamValue::XMLDOC;
  out.text = std::move(file);
  out.xmlPath = std::move(path);
  return true;
}

}  // namespace

bool ParamValue::parse(std::string_view text, ParamValue& out) {
  // out is reset first, so fields of an earlier value never leak into this one.
  out = ParamValue();
  text = trimBlanks(text);
  if (text.empty()) return false;

  if (text == "true" || text == "TRUE" || text == "True" || text == "false" || text == "FALSE" || text == "False") {
    out.kind = BOOL;
    out.boolValue = text[0] == 't' || text[0] == 'T';
    return true;
  }
  if (text.size() == 3 && text[0] == '\'' && text[2] == '\'') {
    out.kind = LONG;
    // The character is stored as an unsigned code, so a byte above 127 gives 128..255 rather than
    // a negative value.
    out.longValue = static_cast<unsigned char>(text[1]);
    return true;
  }
  // The size check keeps a lone '"' from being taken as an empty string.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    out.kind = STRING;
    out.text = std::string(text.substr(1, text.size() - 2));
    return true;
  }
  if (onlyChars(text, "+-0123456789")) {
    std::string s(text);
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(s.c_str(), &end, 10);
    // strtol would also skip leading white space; there is none here.
    if (errno != ERANGE && end != s.c_str() && *end == '\0') {
      out.kind = LONG;
      out.longValue = v;
      return true;
    }
  }
  if (onlyChars(text, "+-.eE0123456789") && scanReal(text) == text.size()) {
    out.kind = DOUBLE;
    parseReal(text, out.doubleValue);
    return true;
  }
  double seconds;
  // A negative time is rejected here and falls through to the function and xmldoc rules.
  if (parseTime(text, seconds) && seconds >= 0) {
    out.kind = DOUBLE;
    out.doubleValue = seconds;
    return true;
  }
  if (parseFunctionCall(text, out)) return true;
  out = ParamValue();
  return parseXmldoc(text, out);
}

void ParamValue::assign(kit::Param& p, const std::string& baseDirectory) const {
  switch (kind) {
    case BOOL: p.setBoolValue(boolValue); break;
    case LONG: p.setLongValue(longValue); break;
    case DOUBLE: p.setDoubleValue(doubleValue); break;
    case STRING: p.setStringValue(text); break;
    case FUNCTION: p.setFunctionValue(function, args, argCount); break;
    case XMLDOC: {
      // A name starting with '/' is absolute. Any other name is joined to baseDirectory by plain
      // concatenation, so baseDirectory must be empty or end in a separator.
      const bool relative = !text.empty() && text[0] != '/';
      p.setXmlValue(XmlDocument::load(relative ? baseDirectory + text : text, xmlPath));
      break;
    }
  }
}

}  // namespace run
