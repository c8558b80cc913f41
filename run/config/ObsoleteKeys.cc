/*
 * Writes warnings for obsolete configuration keys through putMessage, which goes to the
 * UserInterface when one is given and to standard output otherwise.
 */
#include "run/config/ObsoleteKeys.h"

#include <algorithm>
#include <cstdio>

#include "run/config/Config.h"
#include "run/config/MessageForm.h"
#include "run/config/UserInterface.h"

namespace run {

namespace {

bool isObsoleteSeedKey(const Config::Entry& e) {
  for (Key k : {Key::RandomSeed, Key::Gen0Seed, Key::Gen1Seed, Key::Gen2Seed, Key::Gen3Seed}) {
    // This is an exact comparison with the key as written, so a wildcard key that would merely
    // match a seed name does not count.
    if (e.key == configKey(k).name) return true;
  }
  return false;
}

}  // namespace

void putMessage(UserInterface* ui, const std::string& text) {
  if (ui != nullptr) {
    ui->putMessage(text);
  } else {
    writeMessage(stdout, text);
  }
}

void warnObsoleteStartupKeys(const Config& config, UserInterface* ui) {
  // Only a true value warns; an absent or false entry stays silent.
  if (config.getBool(Key::Distributed, false))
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
  // Presence alone warns, whatever the value, even an empty one.
  if (config.find(runSection, Key::DisplayUpdate) != nullptr)
    putMessage(ui, "Warning: ini file entry display-update= is obsolete, use status-frequency= instead!");
  if (config.find(runSection, Key::VerboseSimulation) != nullptr)
    putMessage(ui, "Warning: ini file entry verbose-simulation= is obsolete, use event-banners= instead!");
}

}  // namespace run
