// ValueConversions: the text-to-value conversions of configuration values,
// shared by the store's typed accessors and by parameter values.
//
// Each parse function takes the value text (already stripped of comments and
// trailing blanks by the reader) and returns false when it does not parse;
// the caller decides whether that is an error or a default.  None of them
// depends on the locale: numbers are always decimal with '.'.
#ifndef ZORVIN_RUN_VALUECONVERSIONS_H_
#define ZORVIN_RUN_VALUECONVERSIONS_H_

#include <string>
#include <string_view>

namespace run {

// The first word (up to a blank or tab) must be one of "yes", "true", "on",
// "1" / "no", "false", "off", "0", lowercase.
bool parseBool(std::string_view text, bool& out);

// "0x" followed by hex digits, or a decimal number with an optional sign;
// trailing text after the digits is ignored.  False when no digit follows,
// or the number does not fit in a long.
bool parseInt(std::string_view text, long& out);

// Length of the integer that parseInt reads at the start of text (0 when
// none), so that a caller can tell what follows it.
size_t scanInt(std::string_view text);

// The leading decimal floating-point number ([+-]digits[.digits][e[+-]digits],
// at least one mantissa digit); trailing text is ignored.  False when the
// text does not start with such a number.
bool parseReal(std::string_view text, double& out);

// Length of the decimal floating-point number at the start of text (0 when
// none).  Shared by the parsers above and by the time parser.
size_t scanReal(std::string_view text);

// A sum of terms "<number><unit>", blanks and tabs allowed between number
// and unit and between terms; units ns, us, ms, s, m, h, d.  A number
// without a unit counts as seconds and must be the last term.  The whole
// text must be consumed (trailing blanks allowed); an empty text does not
// parse.  Numbers may carry a sign, so the sum may be negative; a sum (or
// a term) that is not finite does not parse.
bool parseTime(std::string_view text, double& out);

// A file-name list: words separated by blanks or tabs, each optionally
// starting with "@" or "@@" (kept in front); a name that is not absolute is
// prefixed with `directory`; runs of '/' and '\' become one '/'; the words
// are joined with single blanks.
std::string resolveFilenames(std::string_view text, const std::string& directory);

// The text without leading and trailing blanks and tabs.
std::string_view trimBlanks(std::string_view text);

}  // namespace run

#endif  // ZORVIN_RUN_VALUECONVERSIONS_H_
