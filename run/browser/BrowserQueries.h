// BrowserQueries: what the Browser page shows of the simulation when
// asked, as JSON, read on the simulation thread between events.
//
//   moduleJson(m)       a module: id, path, class, its parameters (name and
//                       value as text), its watches with their current
//                       values, the content of each watched queue (per
//                       message: id, name, kind, priority), its gates with
//                       the gate each is connected to, and its submodules.
//   nextEventsJson(k)   the first k events of the event set in the order
//                       they will be delivered: time (as the event log
//                       writes times, `precision` significant digits),
//                       module id and path, message name and kind.
// Every text is a JSON string: the page shows it as text.
#ifndef ZORVIN_RUN_BROWSERQUERIES_H_
#define ZORVIN_RUN_BROWSERQUERIES_H_

#include <cstddef>
#include <string>

namespace kit {
class Module;
}

namespace run {

std::string moduleJson(const kit::Module& m);
std::string nextEventsJson(std::size_t k, int precision);

}  // namespace run

#endif  // ZORVIN_RUN_BROWSERQUERIES_H_
