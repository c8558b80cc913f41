/*
 * Splits the arguments after the program name into letter and value options once, at construction;
 * each query then scans them in order.
 */
#include "run/CommandLine.h"

#include <cctype>

namespace run {

namespace {
// The cast keeps a negative char value from reaching std::tolower.
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
}  // namespace

CommandLine::CommandLine(int argc, const char* const* argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  parse(args);
}

CommandLine::CommandLine(std::vector<std::string> args) { parse(args); }

void CommandLine::parse(const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Skips "-" alone and any argument without a leading '-', such as "foo".
    if (a.size() < 2 || a[0] != '-') continue;
    Option opt{lower(a[1]), a.substr(2)};
    // "-f my.ini" takes my.ini as the value, but "-f -r" leaves f empty and reads -r as an option.
    // An empty next argument is taken as the value.
    if (opt.value.empty() && i + 1 < args.size() && (args[i + 1].empty() || args[i + 1][0] != '-')) {
      opt.value = args[++i];
    }
    options_.push_back(std::move(opt));
  }
}

bool CommandLine::has(char letter) const {
  for (const Option& o : options_) {
    if (o.letter == lower(letter)) return true;
  }
  return false;
}

std::vector<std::string> CommandLine::values(char letter) const {
  std::vector<std::string> v;
  for (const Option& o : options_) {
    if (o.letter == lower(letter)) v.push_back(o.value);
  }
  return v;
}

std::string CommandLine::value(char letter) const {
  for (const Option& o : options_) {
    if (o.letter == lower(letter)) return o.value;
  }
  return "";
}

}  // namespace run
