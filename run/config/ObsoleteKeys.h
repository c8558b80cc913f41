// ObsoleteKeys: warnings for configuration keys that older configurations
// use and this system ignores.  Each warning is written once per call, in
// the console's message form (ui.putMessage; standard output when ui is
// nullptr).
//
// warnObsoleteStartupKeys (once, at start-up):
//   `distributed` true in `General`, and any of random-seed, gen0-seed ..
//   gen3-seed in any section (one warning however many).
// warnObsoleteRunKeys (at the start of every run):
//   display-update and verbose-simulation in the run section or `Console`.
#ifndef ZORVIN_RUN_OBSOLETEKEYS_H_
#define ZORVIN_RUN_OBSOLETEKEYS_H_

#include <string>

namespace run {

class Config;
class UserInterface;

void warnObsoleteStartupKeys(const Config& config, UserInterface* ui);
void warnObsoleteRunKeys(const Config& config, int runNumber, UserInterface* ui);

// Writes text in the message form (MessageForm) through ui, or to
// standard output (flushed) when ui is nullptr.
void putMessage(UserInterface* ui, const std::string& text);

}  // namespace run

#endif  // ZORVIN_RUN_OBSOLETEKEYS_H_
