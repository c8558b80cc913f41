/*
 * Compiles a configuration key pattern into a token list and matches strings against it without
 * backtracking. Backslash escapes a character. ? and * stand for one character or a run of them,
 * stopping at dots unless oldWildcards is set, and ** is any run. {...} is a character set,
 * negated by ^, or a number range such as {2..5}; [2..5] is a number range kept between literal
 * brackets. Keys with no wildcard or escape keep literal_ and are matched by plain comparison.
 */
#include "run/KeyPattern.h"

#include <algorithm>

#include "kit/Error.h"

namespace run {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Decimal digits to a number, saturating instead of overflowing, so a
// 30-digit index simply lies above every bound.
uint64_t digitsValue(std::string_view digits) {
  uint64_t v = 0;
  for (char c : digits) {
    uint64_t d = static_cast<uint64_t>(c - '0');
    // With v at 1844674407370955161 and digit 6, (UINT64_MAX-6)/10 is 1844674407370955160, so the
    // value saturates instead of wrapping.
    if (v > (UINT64_MAX - d) / 10) return UINT64_MAX;
    v = v * 10 + d;
  }
  return v;
}

// "<digits>..<digits>" with either side possibly empty.
bool parseNumberRange(std::string_view text, uint64_t& lo, uint64_t& hi) {
  size_t dots = text.find("..");
  // "3..7" gives 3 and 7, "..5" gives 0 and 5, and "10.." gives 10 and UINT64_MAX; anything but
  // digits on either side of the first ".." is no range.
  if (dots == std::string_view::npos) return false;
  std::string_view left = text.substr(0, dots);
  std::string_view right = text.substr(dots + 2);
  if (!std::all_of(left.begin(), left.end(), isDigit) || !std::all_of(right.begin(), right.end(), isDigit))
    return false;
  lo = left.empty() ? 0 : digitsValue(left);
  hi = right.empty() ? UINT64_MAX : digitsValue(right);
  return true;
}

}  // namespace

KeyPattern KeyPattern::compile(std::string_view key, bool oldWildcards) {
  KeyPattern p;
  p.key_ = std::string(key);
  std::string text;
  auto flushText = [&]() {
    if (!text.empty()) {
      p.tokens_.push_back(Token{Kind::TEXT, std::move(text), {}, 0, UINT64_MAX});
      text.clear();
    }
  };
  auto push = [&](Kind kind) {
    flushText();
    p.tokens_.push_back(Token{kind, {}, {}, 0, UINT64_MAX});
    // Any wildcard token sends matches() to the token walk.
    p.literal_ = false;
  };

  const size_t n = key.size();
  size_t i = 0;
  while (i < n) {
    char c = key[i];
    if (c == '\\') {
      // An escaped character is literal text; the key as a whole no longer
      // matches its own spelling, so it is not a plain literal key.
      p.literal_ = false;
      text += (i + 1 < n) ? key[i + 1] : '\\';
      i += (i + 1 < n) ? 2 : 1;
    } else if (c == '?') {
      push(oldWildcards ? Kind::ONE_ANY : Kind::ONE_NO_DOT);
      ++i;
    } else if (c == '*') {
      if (i + 1 < n && key[i + 1] == '*') {
        push(Kind::RUN_ANY);
        i += 2;
      } else {
        push(oldWildcards ? Kind::RUN_ANY : Kind::RUN_NO_DOT);
        ++i;
      }
    } else if (c == '{') {
      size_t j = i + 1;
      bool negated = j < n && key[j] == '^';
      if (negated) ++j;
      size_t membersStart = j;
      // So {}a} is the set of } and a.
      if (j < n && key[j] == '}') ++j;  // a '}' first is a member
      size_t close = key.find('}', j);
      // A '{' without a later '}' throws kit::RuntimeError.
      if (close == std::string_view::npos) throw kit::RuntimeError("unmatched '}' in expression");
      std::string_view body = key.substr(i + 1, close - (i + 1));
      uint64_t lo, hi;
      if (parseNumberRange(body, lo, hi)) {
        push(Kind::NUMBER);
        p.tokens_.back().lo = lo;
        p.tokens_.back().hi = hi;
      } else {
        push(Kind::SET);
        std::bitset<256>& set = p.tokens_.back().set;
        std::string_view members = key.substr(membersStart, close - membersStart);
        for (size_t k = 0; k < members.size();) {
          unsigned char from = static_cast<unsigned char>(members[k]);
          // a-c sets a, b and c. A range whose end byte is below its start sets nothing, and a '-'
          // with nothing after it is a member.
          if (k + 2 < members.size() && members[k + 1] == '-') {
            unsigned char to = static_cast<unsigned char>(members[k + 2]);
            for (unsigned x = from; x <= to; ++x) set.set(x);
            k += 3;
          } else {
            set.set(from);
            ++k;
          }
        }
        // Negation flips all 256 bits, so {^.} admits every byte but the dot.
        if (negated) set.flip();
      }
      i = close + 1;
    } else if (c == '[') {
      size_t close = key.find(']', i + 1);
      uint64_t lo, hi;
      if (close != std::string_view::npos && parseNumberRange(key.substr(i + 1, close - i - 1), lo, hi)) {
        // host[2..5] becomes TEXT host[, NUMBER 2..5 and TEXT ].
        text += '[';
        push(Kind::NUMBER);
        p.tokens_.back().lo = lo;
        p.tokens_.back().hi = hi;
        text += ']';
        i = close + 1;
      } else {
        text += '[';
        ++i;
      }
    } else {
      text += c;
      ++i;
    }
  }
  flushText();
  return p;
}

bool KeyPattern::matches(std::string_view s) const {
  if (literal_) return s == key_;
  // Set of string positions reachable after each token: linear in the
  // string per token, whatever the pattern.
  const size_t n = s.size();
  std::vector<char> cur(n + 1, 0), next(n + 1, 0);
  cur[0] = 1;
  for (const Token& t : tokens_) {
    std::fill(next.begin(), next.end(), 0);
    bool any = false;
    switch (t.kind) {
      case Kind::TEXT: {
        const size_t len = t.text.size();
        for (size_t p = 0; p + len <= n; ++p)
          if (cur[p] && s.compare(p, len, t.text) == 0) next[p + len] = any = true;
        break;
      }
      case Kind::ONE_NO_DOT:
        for (size_t p = 0; p < n; ++p)
          if (cur[p] && s[p] != '.') next[p + 1] = any = true;
        break;
      case Kind::ONE_ANY:
        for (size_t p = 0; p < n; ++p)
          if (cur[p]) next[p + 1] = any = true;
        break;
      case Kind::SET:
        for (size_t p = 0; p < n; ++p)
          if (cur[p] && t.set.test(static_cast<unsigned char>(s[p]))) next[p + 1] = any = true;
        break;
      case Kind::RUN_ANY: {
        size_t p = 0;
        while (p <= n && !cur[p]) ++p;
        // Once any position is reachable, every later position is too.
        for (; p <= n; ++p) next[p] = any = true;
        break;
      }
      case Kind::RUN_NO_DOT: {
        bool open = false;  // some start position reaches p without a dot
        for (size_t p = 0; p <= n; ++p) {
          if (cur[p]) open = true;
          if (open) next[p] = any = true;
          // The run stops before a dot and leaves the dot for the next token to consume, as in *
          // followed by .b against a.b.
          if (p < n && s[p] == '.') open = false;
        }
        break;
      }
      case Kind::NUMBER: {
        // The number is the whole run of digits from p; walking the string
        // backwards finds every run's end in one pass.
        size_t end = n;
        for (size_t p = n; p-- > 0;) {
          if (!isDigit(s[p])) {
            end = p;
            continue;
          }
          if (!cur[p]) continue;
          uint64_t v = digitsValue(s.substr(p, end - p));
          // node{1..3} against node12 reaches position 4, reads 12 and fails, since a number must
          // take its whole run of digits.
          if (v >= t.lo && v <= t.hi) next[end] = any = true;
        }
        break;
      }
    }
    // With no reachable position left there can be no match, so the walk stops early.
    if (!any) return false;
    cur.swap(next);
  }
  return cur[n] != 0;
}

}  // namespace run
