// EventDisplay: what the console shows per event, as observers of the kit's
// event loop.
//
// EventBanners (normal mode), before each event: the banner "** Event #%ld
// T=%s.  (%s) %s (id=%d)" when banners are on and the receiving module's
// output flag is set, with the details line when those are on too; a flush
// with autoflush; the "DELIVD: %s" trace line when message traces are on;
// module output switched on for the event when `module-messages` is on and
// the module's flag is set.  After each event: a module output line left
// open is completed.
//
// StatusLines (express mode), before every event whose number is a multiple
// of the status frequency (so before #0; a frequency of 0 or less leaves only
// that one): the speed meter's interval is closed and the status written,
// three lines with the performance display, else one.  The meter starts when
// the observer is made, which must be when the loop starts.  A countdown,
// not a remainder, picks the events: a division per event would cost more
// than the rest of the observer.
#ifndef ZORVIN_RUN_EVENTDISPLAY_H_
#define ZORVIN_RUN_EVENTDISPLAY_H_

#include "kit/EventObserver.h"
#include "run/console/RunClock.h"
#include "run/console/RunOutput.h"
#include "run/console/SpeedMeter.h"

namespace run {

// The per-run console options that shape the display.
struct EventDisplayOptions {
  bool moduleMessages = true;
  bool eventBanners = true;
  bool eventBannerDetails = false;
  bool messageTrace = false;
  long statusFrequency = 100000;
  bool performanceDisplay = true;
};

class EventBanners : public kit::EventObserver {
 public:
  EventBanners(RunOutput& output, const RunClock& clock, const EventDisplayOptions& options)
      : output_(output), clock_(clock), options_(options) {}
  void beforeEvent(kit::Message* msg) override;
  void afterEvent() override;

 private:
  RunOutput& output_;
  const RunClock& clock_;
  const EventDisplayOptions& options_;
};

class StatusLines : public kit::EventObserver {
 public:
  StatusLines(RunOutput& output, const RunClock& clock, const EventDisplayOptions& options);
  void beforeEvent(kit::Message* msg) override;

 private:
  void writeStatus();

  RunOutput& output_;
  const RunClock& clock_;
  const bool performanceDisplay_;
  const long frequency_;
  long eventsToStatus_;  // 1: the next event gets a status line
  SpeedMeter speedMeter_;
};

}  // namespace run

#endif  // ZORVIN_RUN_EVENTDISPLAY_H_
