// SharedText: one copy of each immutable text that many objects name, such
// as the names of module types, submodules, parameters and gates.
//
// sharedText(s) returns a string equal to s that lives until the process
// ends; equal texts give the same object, so a holder keeps a pointer
// instead of a copy of its own.  The texts are never freed: only a bounded
// set of names belongs here, never text that varies from object to object
// (coordinates, paths, values).  Not thread-safe, as the rest of the kit.
#ifndef ZORVIN_KIT_SHAREDTEXT_H_
#define ZORVIN_KIT_SHAREDTEXT_H_

#include <string>
#include <string_view>

namespace kit {

const std::string& sharedText(std::string_view s);

}  // namespace kit

#endif  // ZORVIN_KIT_SHAREDTEXT_H_
