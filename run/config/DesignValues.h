// DesignValues: the switch `design-values` of a run, and which entries name
// one of the network's design values.
//
// The network assigns its design values itself (priority bits, sources per
// node, activation time, a source's priority, message length and interval,
// clock skew, propagation delay).  With `design-values = fixed`, or without
// the entry, entries for them are not read and nothing of a run changes;
// with `open`, an entry that matches one replaces the assigned value.
//
//   designValuesOpen(config, run): the switch of run N ([General], or the
//     run's section): false for `fixed` or no entry, true for `open`; any
//     other value raises "Configuration error: design-values=<value>: the
//     value is `fixed' or `open'".
//   designValuesText(config, run): the switch as the run reads it, without
//     failing ("fixed" when it is not `open`): for warnings and records.
//   isDesignValueKey(key): whether an entry's key can name a design value:
//     a parameter path whose last name is npriobits, numGen, actTimeDG,
//     prio, dataLen, t, epsilon or alfa.
#ifndef ZORVIN_RUN_DESIGNVALUES_H_
#define ZORVIN_RUN_DESIGNVALUES_H_

#include <string>
#include <string_view>

#include "run/config/Config.h"

namespace run {

bool designValuesOpen(const Config& config, int runNumber);
std::string designValuesText(const Config& config, int runNumber);
bool isDesignValueKey(std::string_view key);

}  // namespace run

#endif  // ZORVIN_RUN_DESIGNVALUES_H_
