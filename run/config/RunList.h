// RunList: the runs to execute, in order, as the user wrote them.
//
// Text form: items separated by commas; an item is a decimal run number or a
// range "a-b" standing for a, a+1, ..., b (just a when b < a).  Blanks and
// tabs may precede any number and may follow the second number of a range;
// a single number must be followed directly by a comma or the end.  A
// trailing comma is allowed.  "1,2,5-10", "3,1,1" and "1,3," are lists;
// "1 ,2", "x", "1,,2", negative numbers and numbers beyond the int range
// are malformed.
//
// Ranges are kept as ranges, so a huge range costs nothing until its runs
// are executed.
#ifndef ZORVIN_RUN_RUNLIST_H_
#define ZORVIN_RUN_RUNLIST_H_

#include <string>
#include <string_view>
#include <vector>

namespace run {

class RunList {
 public:
  struct Range {
    int first;
    int last;  // >= first
  };

  // Run numbers are 0 to INT_MAX; the text that says so.
  static constexpr const char* kRangeText = "a run number is 0 to 2147483647";

  // False when `text` is malformed (then `out` is left unchanged).  With
  // `why`, the reason is handed back: kRangeText when a number lies outside
  // the run numbers (a negative one, or one beyond the int range), else
  // empty.
  static bool parse(const std::string& text, RunList& out, std::string* why = nullptr);

  // The list that the run sections of a configuration imply: for every
  // section named "Run <x>", in order, "<x>," , however many there are.
  static std::string fromSectionNames(const std::vector<std::string_view>& sections);

  const std::vector<Range>& ranges() const { return ranges_; }
  // Whether `run` is in one of the ranges.
  bool holds(long run) const;
  // Every run number, in order (for small lists and tests).
  std::vector<int> expand() const;

 private:
  std::vector<Range> ranges_;
};

}  // namespace run

#endif  // ZORVIN_RUN_RUNLIST_H_
