// ParamValue: the value text of an input parameter, classified by the
// conversion rules and tried in this order on the text without leading and
// trailing blanks and tabs:
//   1. true/TRUE/True, false/FALSE/False          -> BOOL
//   2. one character between single quotes         -> LONG (its code)
//   3. "text" (double quotes at both ends)          -> STRING (between them)
//   4. only +-0123456789 forming one integer        -> LONG
//   5. only +-.eE0123456789 forming one real        -> DOUBLE
//   6. a time that is not negative                  -> DOUBLE (seconds)
//   7. name(arg, ...) of a registered function with that many (0..4)
//      constant arguments, each a number with an optional time unit;
//      blanks inside the parentheses are ignored    -> FUNCTION
//   8. xmldoc("file") or xmldoc("file", "path")     -> XMLDOC
// An unquoted word is never a string.  parse() has no side effects (no file
// is read), so it can be applied to any text; assign() puts the value into
// a parameter, reading the XML document for rule 8.
#ifndef ZORVIN_RUN_PARAMVALUE_H_
#define ZORVIN_RUN_PARAMVALUE_H_

#include <string>
#include <string_view>

namespace kit {
class FunctionType;
class Param;
}  // namespace kit

namespace run {

struct ParamValue {
  enum Kind { BOOL, LONG, DOUBLE, STRING, FUNCTION, XMLDOC };

  Kind kind = LONG;
  bool boolValue = false;
  long longValue = 0;
  double doubleValue = 0;
  std::string text;     // STRING: the text; XMLDOC: the file name
  std::string xmlPath;  // XMLDOC: the element path ("" for the root)
  const kit::FunctionType* function = nullptr;
  double args[4] = {0, 0, 0, 0};
  int argCount = 0;

  // False when no rule applies.
  static bool parse(std::string_view text, ParamValue& out);

  // Assigns the value to p (clearing its input mark).  A relative XML file
  // name is taken relative to baseDirectory ("" for the current directory).
  // Raises the XML reading errors (see XmlDocument).
  void assign(kit::Param& p, const std::string& baseDirectory) const;
};

}  // namespace run

#endif  // ZORVIN_RUN_PARAMVALUE_H_
