/*
 * Warns about obsolete configuration keys, once at startup and once per run, through the user
 * interface or through standard output when no interface is given.
 */
#include "run/ObsoleteKeys.h"

#include <algorithm>
#include <cstdio>

#include "run/Config.h"
#include "run/MessageForm.h"
#include "run/UserInterface.h"

namespace run {

namespace {

bool isObsoleteSeedKey(const Config::Entry& e) {
  static const char* const kSeedKeys[] = {"random-seed", "gen0-seed", "gen1-seed", "gen2-seed", "gen3-seed"};
  for (const char* k : kSeedKeys) {
    // Only an exact key match counts, so a key such as gen4-seed is not flagged.
    if (e.key == k) return true;
  }
  return false;
}

}  // namespace

// With no user interface the text goes to stdout through writeMessage().
void putMessage(UserInterface* ui, const std::string& text) {
  if (ui != nullptr) {
    ui->putMessage(text);
  } else {
    writeMessage(stdout, text);
  }
}

void warnObsoleteStartupKeys(const Config& config, UserInterface* ui) {
  // Warned only when distributed is read as true, not merely present.
  if (config.getBool("General", "distributed", false))
    putMessage(ui, "Warning: config entry distributed= is obsolete (parallel simulation support was reimplemented)");

  // Only the key as written counts, in whatever section (or override) it
  // stands.
  if (std::any_of(config.overrides().begin(), config.overrides().end(), isObsoleteSeedKey) ||
      std::any_of(config.entries().begin(), config.entries().end(), isObsoleteSeedKey)) {
    putMessage(ui,
               "Warning: config entries random-seed= and genX-seed= are obsolete!\n"
               "THE SEEDS YOU SPECIFIED ARE NOT USED. Please update your ini file to the current random "
               "number configuration.");
  }
}

void warnObsoleteRunKeys(const Config& config, int runNumber, UserInterface* ui) {
  const std::string runSection = runSectionName(runNumber);
  // Each key is reported only if find() locates it for this run under Console, whatever its value.
  if (config.find(runSection, "Console", "display-update") != nullptr)
    putMessage(ui, "Warning: ini file entry display-update= is obsolete, use status-frequency= instead!");
  if (config.find(runSection, "Console", "verbose-simulation") != nullptr)
    putMessage(ui, "Warning: ini file entry verbose-simulation= is obsolete, use event-banners= instead!");
}

}  // namespace run
