// EventRecorder: an observer that takes down what happens in a run, as a
// graphical interface would see it: the module tree as it is built, the
// display strings and bubbles, every event and every message sent or
// scheduled.  The run layer implements it with the event-log file; the kit
// knows no file.
//
// The run's recorder is set with Simulation::setRecorder(); the kit calls
// it from the places where these things happen.  With none set each such
// place costs one test of a pointer, so a run that records nothing runs as
// fast as before and writes nothing more.
//
// While a recorder is set the module output stream says it is graphical
// (mout.isGUI()), so that modules show their bubbles, which are recorded.
// A module may do nothing else differently on a graphical interface: the
// results of a run do not depend on whether it was recorded.
//
// Calls, in the order of the run:
//   moduleCreated       a module was created and attached to its parent
//                       (its id, parent and full path are final)
//   displayStringSet    a module's display string was set
//   bubble              a module showed a bubble
//   eventBegins         an event is about to be handled: `msg` is delivered
//                       to `module` at time t; eventNumber counts the events
//                       handled before it in the run
//   messageSent         `msg` was sent or scheduled at `sendTime`; its
//                       arrival module, arrival time and sender are set
//   runEnded            Simulation::run() ended (not paused at a horizon)
//                       after `events` events of the run, the simulated
//                       time standing at t (the time of the first event
//                       not handled, if any)
// A display string, bubble or send between two eventBegins calls belongs to
// the first of them; those before the first eventBegins belong to the set-up
// and initialisation.
#ifndef ZORVIN_KIT_EVENTRECORDER_H_
#define ZORVIN_KIT_EVENTRECORDER_H_

#include <string>

#include "kit/SimTime.h"

namespace kit {

class Message;
class Module;

class EventRecorder {
 public:
  virtual ~EventRecorder() = default;

  virtual void moduleCreated(const Module& module) = 0;
  virtual void displayStringSet(const Module& module, const std::string& displayString) = 0;
  virtual void bubble(const Module& module, const char* text) = 0;
  virtual void eventBegins(long eventNumber, SimTime t, const Module& module, const Message& msg) = 0;
  virtual void messageSent(const Message& msg, SimTime sendTime) = 0;
  virtual void runEnded(long events, SimTime t) = 0;
};

}  // namespace kit

#endif  // ZORVIN_KIT_EVENTRECORDER_H_
