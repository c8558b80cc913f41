// reportFact: how a module tells the run's event recorder a fact of the
// model at the moment it happens (kit/EventRecorder.h), e.g.
//
//   kit::reportFact(*this, "bit", bitIndex, sentWord, heardWord, stateWord);
//
// Each field is an integer, a word (a static string) or a time
// (kit::FactField::at).  Without a recorder the call costs one test of a
// pointer: nothing is formatted, and the run does exactly what it does
// without the call.  The fact's time is the simulated time now.  Where
// working out the fields costs more than a test, ask recordingFacts()
// first.
#ifndef ZORVIN_KIT_FACT_H_
#define ZORVIN_KIT_FACT_H_

#include <span>

#include "kit/EventRecorder.h"
#include "kit/Simulation.h"

namespace kit {

inline bool recordingFacts() { return simulation.recorder() != nullptr; }

template <class... Fields>
inline void reportFact(const Module& module, const char* record, const Fields&... fields) {
  EventRecorder* const recorder = simulation.recorder();
  if (recorder == nullptr) [[likely]]
    return;
  if constexpr (sizeof...(Fields) == 0) {
    recorder->fact(simulation.simTime(), module, record, {});
  } else {
    const FactField list[] = {FactField(fields)...};
    recorder->fact(simulation.simTime(), module, record, list);
  }
}

}  // namespace kit

#endif  // ZORVIN_KIT_FACT_H_
