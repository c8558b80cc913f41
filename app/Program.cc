/*
 * Runs one invocation of the simulator. It registers the console and browser interface types,
 * parses the command line, writes the banner and warns about ignored arguments. One try block then
 * applies overrides, reads the configuration files, loads shared libraries and creates the chosen
 * user interface; any exception there becomes a start-up message. The interface is set up, run and
 * shut down only if it was created, and an allocation failure in that phase is reported rather
 * than ending in an abort. The stop-signal handlers live for the whole call.
 */
#include "app/Program.h"

#include <dlfcn.h>

#include <memory>
#include <new>
#include <sstream>
#include <string_view>
#include <vector>

#include "kit/Error.h"
#include "run/browser/Browser.h"
#include "run/config/Config.h"
#include "run/config/ConfigWarnings.h"
#include "run/config/MessageForm.h"
#include "run/console/CommandLine.h"
#include "run/console/Console.h"
#include "run/console/RunInterface.h"
#include "run/console/StopSignals.h"
#include "run/console/UserInterfaceType.h"

namespace run {

namespace {

// Appended to every library name, so `-l net` makes dlopen look for "net.so".
const char* const kLibrarySuffix = ".so";

void writeBanner(std::FILE* out) {
  std::fputs("zorvinsim " ZORVIN_VERSION
             ": simulation of a multi-hop wireless network with priority-dominance medium access\n"
             "Copyright (C) the zorvinsim developers\n"
             "Distributed under the MIT License (see the file LICENSE), without any warranty.\n",
             out);
}

// Splits on whitespace: "a  b" gives {"a", "b"}, and an empty or blank list gives no names.
std::vector<std::string> words(const std::string& list) {
  std::istringstream in(list);
  std::vector<std::string> v;
  for (std::string w; in >> w;) v.push_back(w);
  return v;
}

// The precedence is -u, then the configuration key, then the best registered type. An unknown name
// lists every registered type on `out` before throwing.
const UserInterfaceType* chooseUserInterface(const CommandLine& args, const Config& config, std::FILE* out) {
  std::string name = args.value('u');
  if (name.empty()) name = config.getString(Key::UserInterface, "");
  if (name.empty()) {
    const UserInterfaceType* best = UserInterfaceType::best();
    if (best == nullptr) throw kit::RuntimeError("No user interface (Console, etc.) found", nullptr);
    return best;
  }
  const UserInterfaceType* type = UserInterfaceType::find(name);
  if (type == nullptr) {
    std::fprintf(out,
                 "\nUser interface '%s' not found (not linked in or loaded dynamically).\n"
                 "Available ones are:\n",
                 name.c_str());
    for (const UserInterfaceType* t : UserInterfaceType::all()) {
      std::fprintf(out, "  %s : %s\n", t->name().c_str(), t->description().c_str());
    }
    throw kit::RuntimeError(kit::strprintf("Could not start user interface '%s'", name.c_str()), nullptr);
  }
  return type;
}

// The option letters the program reads (-r is the console's), and those
// of which only the first counts.
constexpr std::string_view kOptionLetters = "hfulr";
constexpr std::string_view kFirstOnlyLetters = "ur";

std::string ignoredArgumentText(const CommandLine::Ignored& a) {
  switch (a.why) {
    case CommandLine::Ignored::Why::NOT_AN_OPTION: {
      std::string text = "argument `" + a.text + "' ignored: it is not an option";
      // The name must be longer than ".ini" itself: "net.ini" gets the hint "write -f net.ini",
      // but a bare ".ini" does not.
      const bool iniFile = a.text.size() > 4 && a.text.compare(a.text.size() - 4, 4, ".ini") == 0;
      return iniFile ? text + "; to read this file, write -f " + a.text : text;
    }
    case CommandLine::Ignored::Why::UNKNOWN_OPTION:
      if (a.letter == '-')
        return "option `" + a.text + "' ignored: an option is one dash and a letter (-h, -f, -u, -l, -r); " +
               "for help, write -h";
      return "option `" + a.text + "' ignored: unknown option; the options are -h, -f, -u, -l and -r";
    case CommandLine::Ignored::Why::REPEATED_OPTION:
      return "option `" + a.text + "' ignored: only the first -" + a.letter + " counts";
  }
  // Reached only for a reason outside the three handled cases; the raw argument is shown.
  return a.text;
}

void warnIgnoredArguments(const CommandLine& args, std::FILE* err) {
  for (const CommandLine::Ignored& a : args.ignored(kOptionLetters, kFirstOnlyLetters))
    std::fprintf(err, "zorvinsim: warning: %s\n", ignoredArgumentText(a).c_str());
  // Flushed so the warnings come out before start-up goes on.
  std::fflush(err);
}

}  // namespace

void loadLibrary(const std::string& name) {
  const std::string file = name + kLibrarySuffix;
  // RTLD_NOW resolves every symbol now, so a missing one fails here with dlerror's text.
  // RTLD_GLOBAL lets libraries loaded later use this one's symbols. The handle is not kept, so the
  // library stays loaded.
  if (dlopen(file.c_str(), RTLD_NOW | RTLD_GLOBAL) == nullptr) {
    const char* reason = dlerror();
    throw kit::RuntimeError("Cannot load library '" + file + "': " + (reason ? reason : "unknown error"), nullptr);
  }
}

int runProgram(int argc, const char* const* argv, std::FILE* out, std::FILE* in, std::FILE* err) {
  // First of all: a stop request in any phase, even while the configuration
  // is read, must end the program rather than be lost.
  StopSignalHandlers stopSignals;
  Console::registerType();
  Browser::registerType();
  const CommandLine args(argc, argv);
  writeBanner(out);
  warnIgnoredArguments(args, err);

  // Remains 1 unless an interface was created and its runLoop returned.
  int exitCode = 1;
  Config config;
  config.setWarningOutput(err);
  std::unique_ptr<RunInterface> console;
  // Advanced after the files are read, so an out-of-memory message names the phase it struck.
  const char* activity = "reading the configuration";
  try {
    // The overrides go to the configuration before any file is read.
    for (const CommandLine::Override& o : args.overrides()) config.addOverride(o.key, o.value, o.argument);
    std::vector<std::string> files = args.values('f');
    if (files.empty()) files.push_back("zorvin.ini");
    for (const std::string& f : files) config.readFile(f);
    warnMisnamedRunSections(config);
    activity = "starting up";

    // Command-line libraries load first, then those of `load-libs`, all before the interface is
    // chosen, so an interface a library provides can be found by name.
    for (const std::string& lib : args.values('l')) loadLibrary(lib);
    for (const std::string& lib : words(config.getFilenames(Key::LoadLibs, ""))) loadLibrary(lib);

    const UserInterfaceType* ui = chooseUserInterface(args, config, out);
    std::fprintf(out, "Setting up %s...\n", ui->name().c_str());
    std::fflush(out);
    console = ui->create(config, args, out, in);
  } catch (const std::bad_alloc&) {
    writeMessage(out, std::string("Error during startup: Out of memory while ") + activity);
  } catch (const std::exception& e) {
    writeMessage(out, std::string("Error during startup: ") + e.what());
  }

  // The console reports what fails in its runs; an allocation failure
  // that escapes it still ends the program with a message, not an abort.
  try {
    // Null when start-up failed; the program then goes straight to the closing line.
    if (console != nullptr) {
      console->setUp();
      exitCode = console->runLoop();
      // Reached only when runLoop returned. Any exception other than bad_alloc leaves runProgram
      // unhandled.
      console->shutDown();
      console.reset();
    }
  } catch (const std::bad_alloc&) {
    // The interface is released before the message is written, which frees what it held.
    console.reset();
    writeMessage(out, "Error: Out of memory");
    exitCode = 1;
  }
  std::fputs("\nEnd run of zorvinsim\n", out);
  std::fflush(out);
  return exitCode;
}

}  // namespace run
