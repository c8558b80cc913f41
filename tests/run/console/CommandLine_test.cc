/*
 * Checks how command-line arguments are split into single-letter options and their values. Letters
 * ignore case. A value either follows the letter in the same argument or is the next argument,
 * unless that argument starts with a dash and is not a number. ignored then lists, in order, what
 * the caller does not accept: non-options, unknown letters and repeats of letters that may appear
 * once.
 */
#include "run/console/CommandLine.h"

#include <gtest/gtest.h>

namespace {

using run::CommandLine;
using V = std::vector<std::string>;

TEST(CommandLine, ValueInSameOrNextArgumentAnyCase) {
  for (const V& args : {V{"-fmy.ini"}, V{"-f", "my.ini"}, V{"-F", "my.ini"}, V{"-Fmy.ini"}}) {
    CommandLine cl(args);
    EXPECT_EQ(cl.values('f'), V{"my.ini"}) << args[0];
  }
}

TEST(CommandLine, RepeatedOptionsKeepTheirOrder) {
  CommandLine cl(V{"-f", "a.ini", "-l", "x", "-fb.ini", "-L", "y", "-r", "1-3"});
  EXPECT_EQ(cl.values('f'), (V{"a.ini", "b.ini"}));
  EXPECT_EQ(cl.values('l'), (V{"x", "y"}));
  EXPECT_EQ(cl.value('r'), "1-3");
}

TEST(CommandLine, NextArgumentStartingWithDashIsNotAValue) {
  CommandLine cl(V{"-r", "-h", "stray", "-u"});
  EXPECT_TRUE(cl.has('r'));
  // The next argument "-h" starts with a dash, so -r gets no value and -h is an option of its own.
  EXPECT_EQ(cl.value('r'), "");
  EXPECT_TRUE(cl.has('h'));
  EXPECT_TRUE(cl.has('H'));
  // "stray" became the value of -h; nothing else is an option.
  EXPECT_FALSE(cl.has('s'));
  EXPECT_TRUE(cl.has('u'));
  EXPECT_EQ(cl.value('u'), "");
}

TEST(CommandLine, NegativeNumberAfterAnOptionIsItsValue) {
  // No option letter is a digit: "-1" is the run list, not an option.
  CommandLine cl(V{"-r", "-1", "-f", "-2.ini", "-u", "-x", "-l", "-"});
  EXPECT_EQ(cl.value('r'), "-1");
  EXPECT_EQ(cl.value('f'), "-2.ini");
  EXPECT_EQ(cl.value('u'), "");
  EXPECT_TRUE(cl.has('x'));
  EXPECT_EQ(cl.value('l'), "");
  EXPECT_FALSE(cl.has('1'));
  // With known letters "rful", only the unknown -x and the lone dash are listed.
  EXPECT_EQ(cl.ignored("rful", "").size(), 2u);  // -x and the lone dash
}

TEST(CommandLine, NonOptionsAndLoneDashAreIgnored) {
  // "--" is read as the option '-', and "-x1" gives x the value "1".
  CommandLine cl(V{"zorvin.ini", "-", "--", "-x1"});
  EXPECT_FALSE(cl.has('f'));
  EXPECT_TRUE(cl.has('-'));
  EXPECT_EQ(cl.value('x'), "1");
}

TEST(CommandLine, IgnoredArgumentsAreListedInOrderAsWritten) {
  using Why = CommandLine::Ignored::Why;
  struct Case {
    V args;
    std::vector<std::pair<Why, std::string>> ignored;
  };
  // Known letters are hfulr, and only u and r may appear once. An ignored option is shown with its
  // value, as "-x 3". The second -u takes x because the first is followed by an argument starting
  // with a dash, so the first -u has no value.
  const Case cases[] = {
      {{"-f", "a.ini", "-r", "1", "-u", "Console", "-l", "lib", "-h"}, {}},
      {{"other.ini"}, {{Why::NOT_AN_OPTION, "other.ini"}}},
      {{"-f", "a.ini", "b.ini"}, {{Why::NOT_AN_OPTION, "b.ini"}}},
      {{"--help"}, {{Why::UNKNOWN_OPTION, "--help"}}},
      {{"-x", "3", "-F", "a.ini", "-Q7"}, {{Why::UNKNOWN_OPTION, "-x 3"}, {Why::UNKNOWN_OPTION, "-Q7"}}},
      {{"-r", "1", "-R2", "-f", "a", "-f", "b", "-u", "-u", "x"},
       {{Why::REPEATED_OPTION, "-R2"}, {Why::REPEATED_OPTION, "-u x"}}},
      {{"-", "x", "-z"}, {{Why::NOT_AN_OPTION, "-"}, {Why::NOT_AN_OPTION, "x"}, {Why::UNKNOWN_OPTION, "-z"}}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<Why, std::string>> got;
    for (const CommandLine::Ignored& i : CommandLine(c.args).ignored("hfulr", "ur")) got.emplace_back(i.why, i.text);
    EXPECT_EQ(got, c.ignored) << ::testing::PrintToString(c.args);
  }
}

}  // namespace
