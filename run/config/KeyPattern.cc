#include "run/config/KeyPattern.h"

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
    if (v > (UINT64_MAX - d) / 10) return UINT64_MAX;
    v = v * 10 + d;
  }
  return v;
}

// "<digits>..<digits>" with either side possibly empty.
bool parseNumberRange(std::string_view text, uint64_t& lo, uint64_t& hi) {
  size_t dots = text.find("..");
  if (dots == std::string_view::npos) return false;
  std::string_view left = text.substr(0, dots);
  std::string_view right = text.substr(dots + 2);
  if (!std::all_of(left.begin(), left.end(), isDigit) || !std::all_of(right.begin(), right.end(), isDigit))
    return false;
  lo = left.empty() ? 0 : digitsValue(left);
  hi = right.empty() ? UINT64_MAX : digitsValue(right);
  return true;
}

// The members of a "{...}" set: single characters and ranges "a-z".
std::bitset<256> parseSetMembers(std::string_view members) {
  std::bitset<256> set;
  for (size_t k = 0; k < members.size();) {
    unsigned char from = static_cast<unsigned char>(members[k]);
    if (k + 2 < members.size() && members[k + 1] == '-') {
      unsigned char to = static_cast<unsigned char>(members[k + 2]);
      for (unsigned x = from; x <= to; ++x) set.set(x);
      k += 3;
    } else {
      set.set(from);
      ++k;
    }
  }
  return set;
}

}  // namespace

class KeyPattern::Compiler {
 public:
  Compiler(std::string_view key, bool oldWildcards, KeyPattern& p) : key_(key), old_(oldWildcards), p_(p) {}

  void run() {
    size_t i = 0;
    while (i < key_.size()) i = step(i);
    flushText();
  }

 private:
  size_t step(size_t i) {
    switch (key_[i]) {
      case '\\': return escaped(i);
      case '?': push(old_ ? Kind::ONE_ANY : Kind::ONE_NO_DOT); return i + 1;
      case '*': return star(i);
      case '{': return brace(i);
      case '[': return bracket(i);
      default: text_ += key_[i]; return i + 1;
    }
  }

  // An escaped character is literal text; the key as a whole no longer
  // matches its own spelling, so it is not a plain literal key.
  size_t escaped(size_t i) {
    p_.literal_ = false;
    bool last = i + 1 >= key_.size();
    text_ += last ? '\\' : key_[i + 1];
    return i + (last ? 1 : 2);
  }

  size_t star(size_t i) {
    bool twice = i + 1 < key_.size() && key_[i + 1] == '*';
    push(twice || old_ ? Kind::RUN_ANY : Kind::RUN_NO_DOT);
    return i + (twice ? 2 : 1);
  }

  // "{n..m}" is a number, anything else a set ("{^...}" negated; a '}'
  // right after the opening brace or the caret is a member).
  size_t brace(size_t i) {
    size_t j = i + 1;
    bool negated = j < key_.size() && key_[j] == '^';
    if (negated) ++j;
    size_t membersStart = j;
    if (j < key_.size() && key_[j] == '}') ++j;
    size_t close = key_.find('}', j);
    if (close == std::string_view::npos) throw kit::RuntimeError("unmatched '}' in expression");
    uint64_t lo, hi;
    if (parseNumberRange(key_.substr(i + 1, close - (i + 1)), lo, hi)) {
      pushNumber(lo, hi);
    } else {
      push(Kind::SET);
      std::bitset<256> set = parseSetMembers(key_.substr(membersStart, close - membersStart));
      p_.tokens_.back().set = negated ? set.flip() : set;
    }
    return close + 1;
  }

  // "[n..m]" is a literal '[', a number and a literal ']'; any other '['
  // is literal.
  size_t bracket(size_t i) {
    size_t close = key_.find(']', i + 1);
    uint64_t lo, hi;
    text_ += '[';
    if (close == std::string_view::npos || !parseNumberRange(key_.substr(i + 1, close - i - 1), lo, hi)) return i + 1;
    pushNumber(lo, hi);
    text_ += ']';
    return close + 1;
  }

  void flushText() {
    if (text_.empty()) return;
    p_.tokens_.push_back(Token{Kind::TEXT, std::move(text_), {}, 0, UINT64_MAX});
    text_.clear();
  }
  void push(Kind kind) {
    flushText();
    p_.tokens_.push_back(Token{kind, {}, {}, 0, UINT64_MAX});
    p_.literal_ = false;
  }
  void pushNumber(uint64_t lo, uint64_t hi) {
    push(Kind::NUMBER);
    p_.tokens_.back().lo = lo;
    p_.tokens_.back().hi = hi;
  }

  std::string_view key_;
  bool old_;
  KeyPattern& p_;
  std::string text_;  // literal text not yet made a token
};

KeyPattern KeyPattern::compile(std::string_view key, bool oldWildcards) {
  KeyPattern p;
  p.key_ = std::string(key);
  Compiler(key, oldWildcards, p).run();
  return p;
}

bool KeyPattern::matches(std::string_view s) const {
  if (literal_) return s == key_;
  // Set of string positions reachable after each token: linear in the
  // string per token, whatever the pattern.
  std::vector<char> cur(s.size() + 1, 0), next(s.size() + 1, 0);
  cur[0] = 1;
  for (const Token& t : tokens_) {
    std::fill(next.begin(), next.end(), 0);
    if (!advance(t, s, cur, next)) return false;
    cur.swap(next);
  }
  return cur[s.size()] != 0;
}

bool KeyPattern::advance(const Token& t, std::string_view s, const std::vector<char>& from, std::vector<char>& to) {
  const size_t n = s.size();
  bool any = false;
  switch (t.kind) {
    case Kind::TEXT: return advanceText(t.text, s, from, to);
    case Kind::ONE_NO_DOT:
      for (size_t p = 0; p < n; ++p)
        if (from[p] && s[p] != '.') to[p + 1] = any = true;
      return any;
    case Kind::ONE_ANY:
      for (size_t p = 0; p < n; ++p)
        if (from[p]) to[p + 1] = any = true;
      return any;
    case Kind::SET:
      for (size_t p = 0; p < n; ++p)
        if (from[p] && t.set.test(static_cast<unsigned char>(s[p]))) to[p + 1] = any = true;
      return any;
    case Kind::RUN_ANY: {
      // Every position from the first reachable one on.
      size_t p = std::find(from.begin(), from.end(), 1) - from.begin();
      for (; p <= n; ++p) to[p] = any = true;
      return any;
    }
    case Kind::RUN_NO_DOT: return advanceRunNoDot(s, from, to);
    case Kind::NUMBER: return advanceNumber(t, s, from, to);
  }
  return false;
}

bool KeyPattern::advanceText(const std::string& text, std::string_view s, const std::vector<char>& from,
                             std::vector<char>& to) {
  bool any = false;
  const size_t len = text.size();
  for (size_t p = 0; p + len <= s.size(); ++p)
    if (from[p] && s.compare(p, len, text) == 0) to[p + len] = any = true;
  return any;
}

bool KeyPattern::advanceRunNoDot(std::string_view s, const std::vector<char>& from, std::vector<char>& to) {
  bool any = false;
  bool open = false;  // some start position reaches p without a dot
  for (size_t p = 0; p <= s.size(); ++p) {
    if (from[p]) open = true;
    if (open) to[p] = any = true;
    if (p < s.size() && s[p] == '.') open = false;
  }
  return any;
}

// The number is the whole run of digits from p; walking the string
// backwards finds every run's end in one pass.
bool KeyPattern::advanceNumber(const Token& t, std::string_view s, const std::vector<char>& from,
                               std::vector<char>& to) {
  bool any = false;
  size_t end = s.size();
  for (size_t p = s.size(); p-- > 0;) {
    if (!isDigit(s[p])) {
      end = p;
      continue;
    }
    if (!from[p]) continue;
    uint64_t v = digitsValue(s.substr(p, end - p));
    if (v >= t.lo && v <= t.hi) to[end] = any = true;
  }
  return any;
}

}  // namespace run
