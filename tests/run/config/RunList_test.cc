/*
 * Checks the run-list syntax, as in "1,2,5-10": which texts parse, which runs they give, and how
 * refusals are reported. A parsed list keeps its ranges as written: expand lists every run in
 * order with duplicates kept, and holds answers membership without expanding. fromSectionNames
 * builds such a list from "Run N" section names.
 */
#include "run/config/RunList.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using run::RunList;

// EXPECT rather than ASSERT: a refused text is reported, and the runs of whatever the list then
// holds are still returned.
std::vector<int> runsOf(const std::string& text) {
  RunList list;
  EXPECT_TRUE(RunList::parse(text, list)) << "'" << text << "'";
  return list.expand();
}

TEST(RunList, WellFormedLists) {
  EXPECT_EQ(runsOf("1,2,5-10"), (std::vector<int>{1, 2, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(runsOf("3,1,1"), (std::vector<int>{3, 1, 1}));
  EXPECT_EQ(runsOf("1,3,"), (std::vector<int>{1, 3}));
  // A reversed range gives only its first number.
  EXPECT_EQ(runsOf("5-3"), (std::vector<int>{5}));
  EXPECT_EQ(runsOf("1-3,7"), (std::vector<int>{1, 2, 3, 7}));
  // Blanks before any number and after the second number of a range.
  EXPECT_EQ(runsOf(" 1,\t2- 4 \t,6"), (std::vector<int>{1, 2, 3, 4, 6}));
  EXPECT_EQ(runsOf(""), (std::vector<int>{}));
}

TEST(RunList, MalformedListsAreRefusedAndLeaveTheTargetAlone) {
  RunList list;
  ASSERT_TRUE(RunList::parse("4", list));
  for (const char* text :
       {"1 ,2", "x", "1,,2", ",", "1-", "-3", "1 -3", "1;2", "2 ", "1-2x", "99999999999", "1-2147483648"}) {
    EXPECT_FALSE(RunList::parse(text, list)) << "'" << text << "'";
    // A refused text leaves the list as the earlier "4" made it.
    EXPECT_EQ(list.expand(), std::vector<int>{4}) << "'" << text << "'";
  }
}

TEST(RunList, NumbersOutsideTheRunNumbersAreNamedAsSuch) {
  struct Case {
    const char* text;
    const char* why;
  };
  // kRangeText marks a number outside 0 .. INT_MAX, negative or too large; a syntax error leaves
  // the reason empty.
  const Case cases[] = {
      {"-1", RunList::kRangeText},
      {"1,-3", RunList::kRangeText},
      {"2--1", RunList::kRangeText},
      {" -7", RunList::kRangeText},
      {"99999999999", RunList::kRangeText},
      {"1-2147483648", RunList::kRangeText},
      {"2147483648,", RunList::kRangeText},
      {"x", ""},
      {"1 ,2", ""},
      {"-", ""},
      {"1-", ""},
      {"1-x", ""},
  };
  for (const Case& c : cases) {
    RunList list;
    std::string why = "unset";
    EXPECT_FALSE(RunList::parse(c.text, list, &why)) << c.text;
    EXPECT_EQ(why, c.why) << c.text;
  }
}

TEST(RunList, HugeRangeIsNotExpandedWhenParsed) {
  RunList list;
  // The range is kept as one pair, so a list of about two billion runs costs no memory until it is
  // expanded.
  ASSERT_TRUE(RunList::parse("1-2147483647", list));
  ASSERT_EQ(list.ranges().size(), 1u);
  EXPECT_EQ(list.ranges()[0].first, 1);
  EXPECT_EQ(list.ranges()[0].last, INT_MAX);
  EXPECT_TRUE(list.holds(INT_MAX));
  EXPECT_FALSE(list.holds(0));
}

TEST(RunList, HoldsTheRunsItExpandsTo) {
  RunList list;
  // The reversed range 5-3 holds only 5, the same as its expansion.
  ASSERT_TRUE(RunList::parse("5-3,8,10-11", list));
  for (long run = 0; run <= 12; ++run) {
    const bool listed = run == 5 || run == 8 || run == 10 || run == 11;
    EXPECT_EQ(list.holds(run), listed) << run;
  }
}

TEST(RunList, FromSectionNamesKeepsSectionOrderAndEveryRun) {
  // Only names of the form "Run N" count, so "Runner" is skipped. Each run is followed by a comma,
  // and a list with no runs is empty.
  EXPECT_EQ(RunList::fromSectionNames({"General", "Run 2", "Parameters", "Run 1", "Runner", "Run 10"}), "2,1,10,");
  EXPECT_EQ(RunList::fromSectionNames({"General"}), "");

  // However long the list grows, no run is left out.
  std::vector<std::string> names;
  std::vector<int> runs;
  // 3000 sections, to show that a long list keeps every run.
  for (int i = 1; i <= 3000; ++i) {
    names.push_back("Run " + std::to_string(i));
    runs.push_back(i);
  }
  EXPECT_EQ(runsOf(RunList::fromSectionNames(std::vector<std::string_view>(names.begin(), names.end()))), runs);
}

}  // namespace
