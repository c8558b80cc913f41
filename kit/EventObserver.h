// EventObserver: what the run loop (Simulation::run) tells about every event
// it delivers.  The loop tests its observer pointer once per event, so a run
// without an observer pays one comparison.
//
// Contract:
//   beforeEvent(msg)  msg has left the event set and is about to be handled;
//                     simTime() is its arrival time and eventNumber() the
//                     number of events handled before it (the first is #0).
//                     msg->arrivalModule() will handle it.
//   afterEvent()      the handler has returned: eventNumber() counts the
//                     event, simTime() already reads the arrival time of the
//                     next pending event (unchanged when there is none).
// An exception thrown by either ends the loop, as one thrown by a handler
// does.  Neither may schedule, cancel or delete msg.
#ifndef ZORVIN_KIT_EVENTOBSERVER_H_
#define ZORVIN_KIT_EVENTOBSERVER_H_

namespace kit {

class Message;

class EventObserver {
 public:
  // An observer without afterEvent() work says so, and the loop skips the
  // call.
  explicit EventObserver(bool wantsAfterEvent = true) : wantsAfterEvent_(wantsAfterEvent) {}
  virtual ~EventObserver() = default;
  virtual void beforeEvent(Message* msg) = 0;
  virtual void afterEvent() {}
  bool wantsAfterEvent() const { return wantsAfterEvent_; }

 private:
  bool wantsAfterEvent_;
};

}  // namespace kit

#endif  // ZORVIN_KIT_EVENTOBSERVER_H_
