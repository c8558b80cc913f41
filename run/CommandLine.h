// CommandLine: the program's arguments, read as options.
//
// An option is an argument that starts with '-'; its letter is the second
// character, compared without regard to case.  Its value is the rest of the
// same argument ("-fmy.ini") or, when that is empty, the next argument if
// that does not start with '-' ("-f my.ini"); an argument taken as a value
// is not itself read as an option.  Other arguments, and options with
// letters nobody asks for, are kept and ignored.
#ifndef ZORVIN_RUN_COMMANDLINE_H_
#define ZORVIN_RUN_COMMANDLINE_H_

#include <string>
#include <vector>

namespace run {

class CommandLine {
 public:
  CommandLine() = default;
  CommandLine(int argc, const char* const* argv);
  explicit CommandLine(std::vector<std::string> args);

  // Whether an option with this letter is present.
  bool has(char letter) const;
  // The values of every option with this letter, in order ("" for one
  // without a value).
  std::vector<std::string> values(char letter) const;
  // The value of the first option with this letter; "" when there is none
  // or it has no value.
  std::string value(char letter) const;

 private:
  struct Option {
    char letter;  // lower case
    std::string value;
  };
  void parse(const std::vector<std::string>& args);

  std::vector<Option> options_;
};

}  // namespace run

#endif  // ZORVIN_RUN_COMMANDLINE_H_
