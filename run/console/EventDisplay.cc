/*
 * Writes the console's per-event output to the run output as two observers of the kit's event
 * loop. EventBanners holds the options by reference and reads them at every event. It also
 * switches module output on or off for each event and completes any open module line afterwards.
 * StatusLines copies its options at construction and counts events down to the next status line.
 * At each status line it closes an interval of its speed meter, and it writes both the rates and
 * the elapsed time from a single reading of the clock.
 */
#include "run/console/EventDisplay.h"

#include <climits>
#include <cstdio>

#include "kit/Message.h"
#include "kit/Module.h"
#include "kit/ModuleOutput.h"
#include "kit/Simulation.h"
#include "run/console/TimeFormat.h"

namespace run {

void EventBanners::beforeEvent(kit::Message* msg) {
  const kit::Simulation& sim = kit::simulation;
  std::FILE* out = output_.file();
  kit::Module* mod = msg->arrivalModule();
  // The banner depends on the receiving module's output flag, while the flush and the trace line
  // below do not.
  if (options_.eventBanners && mod->outputEnabled()) {
    std::fprintf(out, "** Event #%ld  T=%s.  (%s) %s (id=%d)\n", sim.eventNumber(),
                 formatSimTime(sim.simTime()).c_str(), mod->className().c_str(), mod->fullPath().c_str(), mod->id());
    if (options_.eventBannerDetails) {
      std::fprintf(out, "   Elapsed: %s   Messages: created: %ld  present: %ld  in FES: %d\n",
                   formatElapsed(clock_.elapsedMs()).c_str(), kit::Message::createdCount(),
                   kit::Message::presentCount(), sim.fesSize());
    }
  }
  output_.autoflush();
  if (options_.messageTrace) std::fprintf(out, "DELIVD: %s\n", msg->info().c_str());
  // This decides module output for this event only; RunSession's contextChanged applies the same
  // test whenever the context module changes.
  kit::mout.setEnabled(options_.moduleMessages && mod->outputEnabled());
}

// A module line left without a line end is ended here, so the next banner starts on a fresh line.
void EventBanners::afterEvent() { output_.completeModuleOutputLine(); }

StatusLines::StatusLines(RunOutput& output, const RunClock& clock, const EventDisplayOptions& options)
    : kit::EventObserver(false),
      output_(output),
      clock_(clock),
      performanceDisplay_(options.performanceDisplay),
      frequency_(options.statusFrequency > 0 ? options.statusFrequency : LONG_MAX) {
  const long rest = kit::simulation.eventNumber() % frequency_;
  // Example: with the loop at event 250 and a frequency of 100, rest is 50 and the countdown is
  // 51. The 51st beforeEvent, for event 300, brings it to 0. With rest 0 the countdown is 1, so
  // the very first event gets a line.
  eventsToStatus_ = rest == 0 ? 1 : frequency_ - rest + 1;
  // Starts from the clock's open stretch, so the Stepping that opens it must already exist.
  speedMeter_.start(kit::simulation.simTime(), clock_.stretchStart());
}

void StatusLines::beforeEvent(kit::Message*) {
  // The countdown is reset to the full frequency only when it reaches 0.
  if (--eventsToStatus_ != 0) return;
  eventsToStatus_ = frequency_;
  writeStatus();
}

void StatusLines::writeStatus() {
  const kit::Simulation& sim = kit::simulation;
  std::FILE* out = output_.file();
  const RunClock::Clock::time_point now = RunClock::Clock::now();
  speedMeter_.closeInterval(sim.eventNumber() + 1, sim.simTime(), now);
  const std::string t = formatSimTime(sim.simTime());
  // Uses the same `now` as the speed meter, so the elapsed time and the rates describe the same
  // instant.
  const std::string elapsed = formatElapsed(clock_.elapsedMs(now));
  if (performanceDisplay_) {
    std::fprintf(out, "** Event #%ld   T=%s    Elapsed: %s\n", sim.eventNumber(), t.c_str(), elapsed.c_str());
    std::fprintf(out, "     Speed:     ev/sec=%g   simsec/sec=%g   ev/simsec=%g\n", speedMeter_.eventsPerSecond(),
                 speedMeter_.simSecondsPerSecond(), speedMeter_.eventsPerSimSecond());
    std::fprintf(out, "     Messages:  created: %ld   present: %ld   in FES: %d\n", kit::Message::createdCount(),
                 kit::Message::presentCount(), sim.fesSize());
  } else {
    std::fprintf(out, "** Event #%ld   T=%s   Elapsed: %s   ev/sec=%g\n", sim.eventNumber(), t.c_str(), elapsed.c_str(),
                 speedMeter_.eventsPerSecond());
  }
  // Flushes only when autoflush is on; otherwise the lines stay in stdio's buffer.
  output_.autoflush();
}

}  // namespace run
