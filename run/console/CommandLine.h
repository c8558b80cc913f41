// CommandLine: the program's arguments, read as options.
//
// An option is an argument that starts with '-'; its letter is the second
// character, compared without regard to case.  Its value is the rest of the
// same argument ("-fmy.ini") or, when that is empty, the next argument if
// that does not start with '-' or is a negative number ("-f my.ini",
// "-r -1"); an argument taken as a value is not itself read as an option.  Other arguments, and options with
// letters nobody asks for, are kept and ignored; ignored() lists them, so
// that the program can say so.
//
// An argument "--KEY=VALUE" (two dashes, then a key of at least one
// character before the first '=') is an override: it sets a configuration
// key for every run (see Config::addOverride).  It is neither an option nor
// ignored, and never an option's value.  "--KEY" without '=' stays an
// option with the letter '-', which nobody asks for.
#ifndef ZORVIN_RUN_COMMANDLINE_H_
#define ZORVIN_RUN_COMMANDLINE_H_

#include <string>
#include <string_view>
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

  struct Override {
    std::string key;    // the text between "--" and the first '='
    std::string value;  // the text after it, as written
    int argument;       // its position among the arguments, from 1
  };
  // The overrides, in argument order.
  std::vector<Override> overrides() const;

  struct Ignored {
    enum class Why { NOT_AN_OPTION, UNKNOWN_OPTION, REPEATED_OPTION };
    Why why;
    // As written; an option that took the next argument as its value
    // shows both, separated by a blank.
    std::string text;
    char letter;  // of an option, lower case
  };
  // In argument order: the arguments that are neither an option nor an
  // option's value, the options whose letter is not in `known`, and every
  // option after the first of a letter in `firstOnly` (read with value()).
  // Letters are given in lower case.
  std::vector<Ignored> ignored(std::string_view known, std::string_view firstOnly) const;

 private:
  // An option, an override, or an argument that is neither an option nor
  // an option's value.
  struct Argument {
    enum class Kind { OPTION, OVERRIDE, OTHER };
    Kind kind;
    char letter;  // of an option, lower case
    std::string value;
    std::string text;  // as written
    int position;      // from 1
    bool isOption() const { return kind == Kind::OPTION; }
  };
  void parse(const std::vector<std::string>& args);

  std::vector<Argument> args_;
};

}  // namespace run

#endif  // ZORVIN_RUN_COMMANDLINE_H_
