/*
 * Checks how CommandLine parses arguments. Option letters are case-insensitive. A value is either
 * attached to the option or taken from the next argument, unless that argument starts with a dash.
 * Repeated options keep their values in order, and arguments that are not options are skipped.
 */
#include "run/CommandLine.h"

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
  // -r is followed by "-h", so -r gets an empty value. -u is last, so it gets an empty value too.
  CommandLine cl(V{"-r", "-h", "stray", "-u"});
  EXPECT_TRUE(cl.has('r'));
  EXPECT_EQ(cl.value('r'), "");
  EXPECT_TRUE(cl.has('h'));
  EXPECT_TRUE(cl.has('H'));
  // "stray" became the value of -h; nothing else is an option.
  EXPECT_FALSE(cl.has('s'));
  EXPECT_TRUE(cl.has('u'));
  EXPECT_EQ(cl.value('u'), "");
}

TEST(CommandLine, NonOptionsAndLoneDashAreIgnored) {
  // "--" counts as the option '-' with no value, while the lone "-" and "zorvin.ini" are not
  // options.
  CommandLine cl(V{"zorvin.ini", "-", "--", "-x1"});
  EXPECT_FALSE(cl.has('f'));
  EXPECT_TRUE(cl.has('-'));
  EXPECT_EQ(cl.value('x'), "1");
}

}  // namespace
