// KeyPattern: a configuration key compiled as a wildcard pattern, matched
// against the whole of a queried string (a module path, a parameter path, an
// option name), case-sensitively.
//
//   ?        one character other than '.'   (old-wildcard mode: any one)
//   *        a run without '.', maybe empty (old-wildcard mode: any run)
//   **       any run, dots included
//   {a-z}    one character of a set of characters and ranges; a '}' right
//            after the opening brace (or after "{^") is a member
//   {^a-z}   one character not in the set
//   {n..m}   a decimal number (the whole run of digits at that place) whose
//            value lies in n..m; either bound may be left out
//   [n..m]   a literal '[', such a number and a literal ']'; any other '['
//            is literal
//   \c       the character c literally
//
// compile() raises kit::RuntimeError "unmatched '}' in expression" for a
// '{' without a closing '}'.  Matching runs in time proportional to the
// pattern length times the string length (no exponential backtracking), so
// hostile keys cannot stall a lookup.
#ifndef ZORVIN_RUN_KEYPATTERN_H_
#define ZORVIN_RUN_KEYPATTERN_H_

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace run {

class KeyPattern {
 public:
  static KeyPattern compile(std::string_view key, bool oldWildcards = false);

  bool matches(std::string_view s) const;
  // True when the key has no wildcard construct: it matches only itself.
  bool isLiteral() const { return literal_; }

 private:
  enum class Kind : uint8_t { TEXT, ONE_NO_DOT, ONE_ANY, RUN_NO_DOT, RUN_ANY, SET, NUMBER };
  struct Token {
    Kind kind;
    std::string text;      // TEXT
    std::bitset<256> set;  // SET (already negated when written "{^...}")
    uint64_t lo = 0;       // NUMBER bounds, inclusive
    uint64_t hi = UINT64_MAX;
  };

  // Compilation, one construct at a time: each step reads the construct
  // that starts at key[i] and returns the index after it.
  class Compiler;

  // Matching, one token at a time: `from` marks the string positions
  // reachable before the token, `to` (all false on entry) receives those
  // reachable after it.  Returns whether any position is reachable.
  static bool advance(const Token& t, std::string_view s, const std::vector<char>& from, std::vector<char>& to);
  static bool advanceText(const std::string& text, std::string_view s, const std::vector<char>& from,
                          std::vector<char>& to);
  static bool advanceRunNoDot(std::string_view s, const std::vector<char>& from, std::vector<char>& to);
  static bool advanceNumber(const Token& t, std::string_view s, const std::vector<char>& from, std::vector<char>& to);

  KeyPattern() = default;

  std::vector<Token> tokens_;
  std::string key_;
  bool literal_ = true;
};

}  // namespace run

#endif  // ZORVIN_RUN_KEYPATTERN_H_
