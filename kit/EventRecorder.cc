/*
 * Holds the run's single recorder, and makes the module output stream report graphical mode
 * exactly while one is set.
 */
#include "kit/EventRecorder.h"

#include "kit/ModuleOutput.h"

namespace kit {

EventRecorder* EventRecorder::active_ = nullptr;

void EventRecorder::setActive(EventRecorder* recorder) {
  active_ = recorder;
  mout.setGraphical(recorder != nullptr);
}

}  // namespace kit
