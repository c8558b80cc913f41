// UserInterfaceType: the user interfaces this program can start, by name.
//
// Each registered interface has a name, a one-line description and a
// score.  The program starts the interface named on the command line or in
// the configuration; without a choice, the one with the highest score (the
// first registered among equals).  This program has two: the console
// (the default) and the browser.
//
// Registration order is kept (the "available ones" list follows it), and
// registering a name again is ignored, so set-up code may run repeatedly.
#ifndef ZORVIN_RUN_USERINTERFACETYPE_H_
#define ZORVIN_RUN_USERINTERFACETYPE_H_

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace run {

class CommandLine;
class Config;
class RunInterface;

class UserInterfaceType {
 public:
  // Creates the interface over a read configuration; `out` and `in` stand
  // for the process's standard output and input.
  using Factory = std::unique_ptr<RunInterface> (*)(Config& config, const CommandLine& args, std::FILE* out,
                                                    std::FILE* in);

  UserInterfaceType(std::string name, std::string description, int score, Factory factory)
      : name_(std::move(name)), description_(std::move(description)), score_(score), factory_(factory) {}

  const std::string& name() const { return name_; }
  const std::string& description() const { return description_; }
  int score() const { return score_; }
  std::unique_ptr<RunInterface> create(Config& config, const CommandLine& args, std::FILE* out, std::FILE* in) const {
    return factory_(config, args, out, in);
  }

  static void add(std::string name, std::string description, int score, Factory factory);
  // nullptr when no interface has that name.
  static const UserInterfaceType* find(const std::string& name);
  // nullptr when none is registered.
  static const UserInterfaceType* best();
  static std::vector<const UserInterfaceType*> all();

 private:
  std::string name_;
  std::string description_;
  int score_;
  Factory factory_;
};

}  // namespace run

#endif  // ZORVIN_RUN_USERINTERFACETYPE_H_
