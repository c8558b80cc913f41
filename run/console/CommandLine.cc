/*
 * Splits the program's arguments once, at construction, into options, overrides and other
 * arguments, and keeps each with its text as written and its position counted from 1. The query
 * methods then scan that list in argument order. An option with nothing after its letter may take
 * the next argument as its value, and that argument is then not read on its own. has(), values()
 * and value() lower the letter they are asked for, so they match the stored letters without regard
 * to case. ignored() sorts the options and other arguments by the letters it is given.
 */
#include "run/console/CommandLine.h"

#include <cctype>

namespace run {

namespace {
// Casts to unsigned char first, because std::tolower with a negative char value other than EOF is
// undefined behaviour.
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// "--KEY=VALUE" with a key of at least one character.
bool isOverride(const std::string& a) {
  // Testing eq > 2 requires at least one key character: "--=x" has eq 2 and stays an option with
  // the letter '-', while "--a=1" has eq 3 and is an override.
  const size_t eq = a.find('=');
  return a.compare(0, 2, "--") == 0 && eq != std::string::npos && eq > 2;
}

// Whether an argument after an option without a value is that value: one
// that is not an option, or a negative number (no option letter is a
// digit), so that "-r -1" is refused as a run list rather than read as two
// options.
bool takesAsValue(const std::string& next) {
  // Example: "my.ini" and "" are taken as values, and so is "-1" because its second character is a
  // digit. "-f" is not taken, and neither is "-" alone, since it starts with '-' and has no second
  // character.
  return next.empty() || next[0] != '-' || (next.size() > 1 && std::isdigit(static_cast<unsigned char>(next[1])));
}
}  // namespace

CommandLine::CommandLine(int argc, const char* const* argv) {
  std::vector<std::string> args;
  // Skips argv[0], so position 1 is the first real argument, as in argv.
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  parse(args);
}

CommandLine::CommandLine(std::vector<std::string> args) { parse(args); }

void CommandLine::parse(const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const int position = static_cast<int>(i) + 1;
    // Arguments shorter than two characters or not starting with '-' are kept as OTHER, including
    // "" and a lone "-".
    if (a.size() < 2 || a[0] != '-') {
      args_.push_back(Argument{Argument::Kind::OTHER, '\0', std::string(), a, position});
      continue;
    }
    // Checked before the option case, so "--k=v" is never stored as an option with the letter '-'
    // or taken as an option's value.
    if (isOverride(a)) {
      args_.push_back(Argument{Argument::Kind::OVERRIDE, '\0', a.substr(2), a, position});
      continue;
    }
    // The letter is stored lowered and the value is the rest of the argument: "-Fmy.ini" gives
    // letter 'f' and value "my.ini".
    Argument opt{Argument::Kind::OPTION, lower(a[1]), a.substr(2), a, position};
    // The ++i consumes the next argument so the loop does not parse it again. Example: "-r -1"
    // gives value "-1" and text "-r -1".
    if (opt.value.empty() && i + 1 < args.size() && takesAsValue(args[i + 1])) {
      opt.value = args[++i];
      opt.text += " " + opt.value;
    }
    args_.push_back(std::move(opt));
  }
}

bool CommandLine::has(char letter) const {
  for (const Argument& o : args_) {
    if (o.isOption() && o.letter == lower(letter)) return true;
  }
  return false;
}

std::vector<std::string> CommandLine::values(char letter) const {
  std::vector<std::string> v;
  for (const Argument& o : args_) {
    // An option without a value contributes "", so the count of values equals the count of such
    // options.
    if (o.isOption() && o.letter == lower(letter)) v.push_back(o.value);
  }
  return v;
}

std::string CommandLine::value(char letter) const {
  for (const Argument& o : args_) {
    // Only the first match counts; "" cannot tell an absent option from an empty one, and has()
    // can.
    if (o.isOption() && o.letter == lower(letter)) return o.value;
  }
  return "";
}

std::vector<CommandLine::Override> CommandLine::overrides() const {
  std::vector<Override> result;
  for (const Argument& a : args_) {
    if (a.kind != Argument::Kind::OVERRIDE) continue;
    // The stored value is "KEY=VALUE" without the dashes; isOverride guaranteed an '='. Splitting
    // at the first '=' turns "--a=b=c" into key "a" and value "b=c".
    const size_t eq = a.value.find('=');
    result.push_back(Override{a.value.substr(0, eq), a.value.substr(eq + 1), a.position});
  }
  return result;
}

std::vector<CommandLine::Ignored> CommandLine::ignored(std::string_view known, std::string_view firstOnly) const {
  std::vector<Ignored> result;
  std::string seen;  // letters of firstOnly met so far
  for (const Argument& a : args_) {
    // Overrides are never reported; OTHER arguments are reported with the letter '\0'.
    if (a.kind == Argument::Kind::OVERRIDE) continue;
    if (!a.isOption()) {
      result.push_back(Ignored{Ignored::Why::NOT_AN_OPTION, a.text, a.letter});
    } else if (known.find(a.letter) == std::string_view::npos) {
      result.push_back(Ignored{Ignored::Why::UNKNOWN_OPTION, a.text, a.letter});
    } else if (firstOnly.find(a.letter) != std::string_view::npos) {
      // The first option of such a letter is not reported; each later one is. For "-r 1 -r 2" only
      // "-r 2" is listed.
      if (seen.find(a.letter) != std::string::npos)
        result.push_back(Ignored{Ignored::Why::REPEATED_OPTION, a.text, a.letter});
      seen += a.letter;
    }
  }
  return result;
}

}  // namespace run
