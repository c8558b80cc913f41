// Stream: a traffic source inside a node (node[i].stream[j]).
//
// It sends data messages (kind MSG_TYPE_DATA_MSG, name "MSG_STREAM_DATA_MSG")
// on its gate "out": the first at the absolute time `actTime`, each following
// one after a fresh read of `t`.  Every message carries the node's index as
// its priority (whatever the stream's own `prio` says), unless the build
// asked the stream to contend with its own `prio` (contendWithOwnPriority):
// then `prio` is read once, at initialisation (a random expression is drawn
// once), must lie in 0..65534, and every message carries it.  Also the
// current value of
// `dataLen` as its length and its creation time as its timestamp; it belongs
// to the receiver from the moment it is sent.
//
// A `t` holding the constant 0 disables the stream: no timer, no message.  A
// negative `actTime` leaves the timer unscheduled, so nothing is ever sent.
// The only message the stream ever receives is its own timer, which it never
// cancels; the kit disposes of it with the module.
#ifndef ZORVIN_MODEL_STREAM_H_
#define ZORVIN_MODEL_STREAM_H_

#include "kit/Message.h"
#include "kit/Module.h"
#include "kit/Param.h"

namespace model {

class Stream : public kit::SimpleModule {
 public:
  Stream() = default;

  void initialize() override;
  void finish() override;
  void handleMessage(kit::Message* msg) override;

  // Called by the build, before initialisation.
  void contendWithOwnPriority() { ownPriority = true; }
  // The priority every message of the stream carries (after initialize()).
  long messagePriority() const { return priority; }

  // The timer; nullptr while the stream is disabled.
  const kit::Message* timer() const { return genTimer; }

 private:
  kit::Param* dataLenPar = nullptr;
  kit::Param* intervalPar = nullptr;
  kit::Message* genTimer = nullptr;
  long priority = 0;
  bool ownPriority = false;
};

}  // namespace model

#endif  // ZORVIN_MODEL_STREAM_H_
