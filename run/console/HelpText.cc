/*
 * Writes the -h help: a fixed list of command-line options, followed by the names of the network
 * types and module types the kit has registered, each under its own heading. A heading is written
 * only when its list is not empty. The stream is flushed at the end; RunSession passes kit::mout,
 * whose sink is the run output. The option list should match what CommandLine parses and what
 * RunSession reads, such as -r.
 */
#include "run/console/HelpText.h"

#include "kit/ModuleType.h"

namespace run {

void writeHelpText(std::ostream& os) {
  // Fixed text. The options it describes are read elsewhere: -f, -u and -l by code that uses
  // CommandLine, -r by RunSession. The text has to be edited by hand when that parsing changes.
  os << "\n"
        "Command line options:\n"
        "  -h            Print this help and exit.\n"
        "  -f <inifile>  Use the given ini file instead of zorvin.ini. Multiple\n"
        "                -f options are accepted to load several ini files.\n"
        "  -u <ui>       Selects the user interface. The standard choice is\n"
        "                Console. To make a user interface available, you need\n"
        "                to link the simulation executable with its library,\n"
        "                or load it as shared library via the -l option.\n"
        "                -u Browser watches and drives the runs in a web browser.\n"
        "  -l <library>  Load the specified shared library (.so or .dll) on startup.\n"
        "                The file name should be given without the .so or .dll suffix\n"
        "                (it will be appended automatically.) The loaded module may\n"
        "                contain simple modules, plugins, etc. Multiple -l options\n"
        "                can be present.\n"
        "  --<key>=<value>\n"
        "                Set a configuration key or parameter for every run, before\n"
        "                every entry of the ini files, e.g. --ZorvinNet.numNodes=40,\n"
        "                --sim-time-limit=10s or --**.pError=0.05. May be repeated.\n"
        "\n"
        "Console-specific options:\n"
        "  -r <runs>     Execute the specified runs in the ini file.\n"
        "                <runs> is a comma-separated list of run numbers or\n"
        "                run number ranges, for example 1,2,5-10.\n"
        "\n"
        "The following components are available:\n";
  // Names are written in the order all() returns them, indented four spaces, with a blank line
  // after each list.
  const auto networks = kit::NetworkType::all();
  if (!networks.empty()) {
    os << "  networks:\n";
    for (const kit::NetworkType* t : networks) os << "    " << t->name() << "\n";
    os << "\n";
  }
  const auto modules = kit::ModuleType::all();
  if (!modules.empty()) {
    os << "  module types:\n";
    for (const kit::ModuleType* t : modules) os << "    " << t->name() << "\n";
    os << "\n";
  }
  // Flushed so the help is out before the program goes on.
  os.flush();
}

}  // namespace run
