// ConfigWarnings: the warnings that make visible what the configuration
// store accepts and then ignores.  Ignoring stays as it is (stored
// configurations rely on it); only these lines are new.  They go to the
// store's warning output (standard error), never to the run output, so
// that what scripts read from standard output does not change.
//
// Every warning points into a file in the form
//   <file>:<line>: warning: <text>
// with <file> the name as it was written on the command line or the
// include line; an override from the command line is named in the form
//   command line: warning: <text>
// with --<key> where an entry's text has [<section>] <key>.  The texts:
//   warnUnusedEntries(config, N): one line per entry that run N left unread
//     (Config::unusedEntries), in store order; tools parse this form:
//       [<section>] <key>= was not used by run <N>
//     (an override: --<key>= was not used by run <N>)
//     each followed, for an entry that names one of the network's design values
//     (run/config/DesignValues.h) while the run's `design-values` is not `open`, by
//       the network fixes this design value; `design-values = open' in
//       [General] makes the entry count
//     With warn-shadowed-entries = false (read in run N's sections), an
//     entry behind one the run read is left out: one of the same key, or
//     whose key the entry's pattern matches (a study's run section stands
//     in front of its base, whose values it replaces by design).
//   warnMisnamedRunSections(config): one line per section whose name starts
//     with "Run " but is not a run section as "Run %d" writes it (no run
//     reads it), at its first header, with the name to write instead when
//     the rest of the name is a number, or the range of run numbers when
//     that number is negative or beyond the int range.
//   warnTrailingText(config, entry, n): the integer or real value of the
//     entry has text after its first n characters that the conversion
//     ignores.
#ifndef ZORVIN_RUN_CONFIGWARNINGS_H_
#define ZORVIN_RUN_CONFIGWARNINGS_H_

#include <cstddef>

#include "run/config/Config.h"

namespace run {

void warnUnusedEntries(const Config& config, int runNumber);
void warnMisnamedRunSections(const Config& config);
void warnTrailingText(const Config& config, const Config::Entry& entry, size_t numberLength);

}  // namespace run

#endif  // ZORVIN_RUN_CONFIGWARNINGS_H_
