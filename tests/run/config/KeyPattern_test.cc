/*
 * Checks how configuration key patterns are compiled and matched, using a table of pattern, mode,
 * subject and expected result. Each pattern is compiled once per row with KeyPattern::compile and
 * then asked to match the whole subject. The other tests cover telling a plain key from a pattern,
 * and refusing a brace that is never closed.
 */
#include "run/config/KeyPattern.h"

#include <gtest/gtest.h>

#include "kit/Error.h"
#include "tests/error_text.h"

namespace run {
namespace {

// One row of the match table: the pattern text, whether the old wildcard rules apply, the key to
// test, and whether it must match.
struct MatchCase {
  const char* pattern;
  // In old mode '*' and '?' also cross dots, as rows below show for "ZorvinNet.*.x" and "a?c".
  bool oldWildcards;
  std::string subject;
  bool expected;
};

// The rows cover '*' against '**', numeric ranges in braces or brackets with open ends, character
// sets and their '^' negation, backslash escapes and case. The last row pits many stars against
// 2000 'a's with no 'b', so matching must end in a refusal.
TEST(KeyPatternTest, MatchesWholeStringByTheWildcardRules) {
  const MatchCase cases[] = {
      {"ZorvinNet.node[*].air.x", false, "ZorvinNet.node[12].air.x", true},
      {"**.x", false, "ZorvinNet.node[12].air.x", true},
      {"**.x", false, "ZorvinNet.node[12].air.xy", false},
      {"ZorvinNet.*.x", false, "ZorvinNet.node[12].air.x", false},  // '*' stops at dots
      {"ZorvinNet.*.x", true, "ZorvinNet.node[12].air.x", true},    // old mode: it does not
      {"ZorvinNet.*", true, "ZorvinNet.pos.max_px", true},
      {"ZorvinNet.*", false, "ZorvinNet.pos.max_px", false},
      {"ZorvinNet.node[{0..4}].*.x", false, "ZorvinNet.node[3].mac.x", true},
      {"ZorvinNet.node[{0..4}].*.x", false, "ZorvinNet.node[5].mac.x", false},
      {"ZorvinNet.node[{0..4}].*.x", false, "ZorvinNet.node[12].mac.x", false},  // the whole number: 12
      {"node[0..4]", false, "node[3]", true},
      {"node[0..4]", false, "node[4]", true},
      {"node[0..4]", false, "node[40]", false},
      {"node[..4]", false, "node[0]", true},
      {"node[5..]", false, "node[99999999999999999999999]", true},  // huge numbers saturate, no overflow
      {"x{0..}", false, "x", false},                                // a number needs a digit
      {"{..10}", false, "007", true},
      {"node[x]", false, "node[x]", true},  // '[' without a range is literal
      {"a?c", false, "abc", true},
      {"a?c", false, "a.c", false},
      {"a?c", true, "a.c", true},
      {"{a-c}x", false, "bx", true},
      {"{a-c}x", false, "dx", false},
      {"{^a-c}x", false, "dx", true},
      {"{^a-c}x", false, "bx", false},
      {"{}a}", false, "}", true},  // '}' right after the brace is a member
      {"{^}}", false, "}", false},
      {"a\\*b", false, "a*b", true},
      {"a\\*b", false, "axb", false},
      {"Net", false, "net", false},  // case-sensitive
      {"**", false, "", true},
      {"*a*a*a*a*a*a*a*a*a*a*b", true, std::string(2000, 'a'), false},
  };
  for (const MatchCase& c : cases) {
    // A fresh pattern for every row, so no row depends on an earlier one.
    KeyPattern p = KeyPattern::compile(c.pattern, c.oldWildcards);
    EXPECT_EQ(p.matches(c.subject), c.expected)
        << "pattern " << c.pattern << (c.oldWildcards ? " (old)" : "") << " vs " << c.subject;
  }
}

TEST(KeyPatternTest, LiteralKeysAreRecognised) {
  EXPECT_TRUE(KeyPattern::compile("ZorvinNet.numNodes").isLiteral());
  EXPECT_FALSE(KeyPattern::compile("**.numNodes").isLiteral());
  // The escape makes this a pattern even though it matches one fixed key, because that key is
  // spelled differently from the pattern text.
  EXPECT_FALSE(KeyPattern::compile("a\\.b").isLiteral());  // matches "a.b", not its own spelling
}

TEST(KeyPatternTest, UnclosedBraceIsRefused) {
  // "{}" counts as unclosed because a '}' right after '{' is taken as a set member, as the "{}a}"
  // row shows.
  for (const char* key : {"a{bc", "{", "x.{^", "{}"}) {
    EXPECT_EQ(testsupport::errorOf([&] { KeyPattern::compile(key); }), "unmatched '}' in expression") << key;
  }
}

}  // namespace
}  // namespace run
