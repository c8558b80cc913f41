// Watches: a graphical interface would show these values; the console keeps
// only their names on the module.
#ifndef ZORVIN_KIT_WATCH_H_
#define ZORVIN_KIT_WATCH_H_

#include "kit/Module.h"

namespace kit {

template <class T>
void watch(Module* m, const char* name, T& /*value*/) {
  m->addWatch(name);
}

}  // namespace kit

#endif  // ZORVIN_KIT_WATCH_H_
