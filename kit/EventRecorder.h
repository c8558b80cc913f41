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
//   fact                a module reports a fact of the model at time t: a
//                       record word (a static string naming what happened,
//                       "tournament", "collision", ...) and its fields, in
//                       the module's own order (see FactField)
//   eventBegins         an event is about to be handled: `msg` is delivered
//                       to `module` at time t; eventNumber counts the events
//                       handled before it in the run
//   messageSent         `msg` was sent or scheduled at `sendTime`; its
//                       arrival module, arrival time and sender are set
//   runEnded            Simulation::run() ended (not paused at a horizon)
//                       after `events` events of the run, the simulated
//                       time standing at t (the time of the first event
//                       not handled, if any)
// A display string, bubble, fact or send between two eventBegins calls
// belongs to the first of them; those before the first eventBegins belong to
// the set-up and initialisation.
//
// Facts are what the model itself knows when it happens (a tournament
// entered, a bit's outcome, a collision found), so that what a recorder
// shows need not be worked out again from the events.  The kit gives them
// no meaning: a module reports them through kit::reportFact (kit/Fact.h),
// which costs one pointer test while no recorder is set.
#ifndef ZORVIN_KIT_EVENTRECORDER_H_
#define ZORVIN_KIT_EVENTRECORDER_H_

#include <span>
#include <string>

#include "kit/SimTime.h"

namespace kit {

class Message;
class Module;

// One field of a fact: an integer, a simulated time, or a word.  A word is
// a static string of lower-case letters and hyphens that the module chose
// where a word reads better than a code ("dominant", "onehop"); it is
// never input, so a recorder writes it as it stands.
class FactField {
 public:
  enum class Type : unsigned char { INTEGER, TIME, WORD };

  constexpr FactField(int value) : type_(Type::INTEGER), integer_(value) {}
  constexpr FactField(long value) : type_(Type::INTEGER), integer_(value) {}
  constexpr FactField(long long value) : type_(Type::INTEGER), integer_(value) {}
  constexpr FactField(unsigned value) : type_(Type::INTEGER), integer_(value) {}
  constexpr FactField(const char* word) : type_(Type::WORD), word_(word) {}
  // A time is named as such: a double is not taken for one by accident.
  static constexpr FactField at(SimTime t) {
    FactField f(0);
    f.type_ = Type::TIME;
    f.time_ = t;
    return f;
  }

  constexpr Type type() const { return type_; }
  constexpr long long integer() const { return integer_; }
  constexpr SimTime time() const { return time_; }
  constexpr const char* word() const { return word_; }

 private:
  Type type_;
  union {
    long long integer_;
    SimTime time_;
    const char* word_;
  };
};

class EventRecorder {
 public:
  virtual ~EventRecorder() = default;

  virtual void moduleCreated(const Module& module) = 0;
  virtual void displayStringSet(const Module& module, const std::string& displayString) = 0;
  virtual void bubble(const Module& module, const char* text) = 0;
  virtual void fact(SimTime t, const Module& module, const char* record, std::span<const FactField> fields) = 0;
  virtual void eventBegins(long eventNumber, SimTime t, const Module& module, const Message& msg) = 0;
  virtual void messageSent(const Message& msg, SimTime sendTime) = 0;
  virtual void runEnded(long events, SimTime t) = 0;
};

}  // namespace kit

#endif  // ZORVIN_KIT_EVENTRECORDER_H_
