// HelpText: what `-h` prints: the command-line options, then the components
// available to a configuration (network types, then module types in their
// registration order).  A component heading is left out when nothing of
// that kind is registered; this kit has no channel types, so that list
// never appears.
#ifndef ZORVIN_RUN_HELPTEXT_H_
#define ZORVIN_RUN_HELPTEXT_H_

#include <ostream>

namespace run {

void writeHelpText(std::ostream& os);

}  // namespace run

#endif  // ZORVIN_RUN_HELPTEXT_H_
