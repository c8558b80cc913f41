#include "model/MAC.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "kit/Error.h"
#include "kit/Fact.h"
#include "kit/ModuleOutput.h"
#include "kit/Simulation.h"
#include "kit/Watch.h"
#include "model/Constants.h"
#include "model/ModuleTree.h"
#include "model/Observer.h"

namespace model {

MAC::MAC() : macTimer(nullptr, 0) {}

MAC::~MAC() {
  // sendMsg is cleared whenever the message is handed to the Radio or put
  // back into the queue, so nothing below is deleted twice.
  if (sendMsg != nullptr) {
    cancelAndDelete(sendMsg);
    sendMsg = nullptr;
  }
  delete macToRadio;
  macToRadio = nullptr;
  while (!macQueue.empty()) delete macQueue.pop();
  // The timer is a member: it must leave the event set before its storage
  // goes with the module.
  cancelEvent(&macTimer);
}

int MAC::compareByPriority(kit::Message* a, kit::Message* b) { return a->priority() - b->priority(); }

void MAC::initialize() {
  epsilon = &par("epsilon");
  npriobits = par("npriobits").intValue();
  state = MAC_STATE_INIT;

  kit::watch(this, "state", state);
  kit::watch(this, "listen", listen);
  kit::watch(this, "winner", winner);
  kit::watch(this, "prio", prio);

  macQueue.setName("MAC Queue");
  macQueue.setup(compareByPriority, true);

  macToRadio = new kit::Message(MSG_NAME_MAC_TO_RADIO, 0);
  macToRadio->setLength(0);
  macToRadio->setPriority(0);
  toRadio = kit::Route(gate("to_radio"));
  fromRadioGate = gate("from_radio");

  sendMsg = nullptr;
  bitIndex = 0;
  prio = 0xFFFF;
  tournamentNumber = 0;

  observer = Observer::find("MAC");

  doMACProtocol(MSG_TYPE_ENTER_STATE);
}

void MAC::finish() {}

void MAC::handleMessage(kit::Message* msg) {
  if (msg != &macTimer && msg->arrivalGate() != fromRadioGate && msg->arrivedOn("from_dg")) {
    ZASSERT(msg->kind() == MSG_TYPE_DATA_MSG, "msg->kind() == MSG_TYPE_DATA_MSG", "MAC");
    if (macQueue.length() < QUEUE_LIMIT) {
      macQueue.insert(msg);
      kit::reportFact(*this, "queue", macQueue.length(), "arrived");
      if (state == MAC_STATE_READY) doMACProtocol(MSG_TYPE_DATA_QUEUED);
    } else {
      delete msg;  // dropped without trace line or count: the queue is full
      kit::reportFact(*this, "queue", macQueue.length(), "dropped");
    }
    return;
  }

  const int kind = msg->kind();
  doMACProtocol(kind);
  if (kind == MSG_TYPE_DATA_MSG) nodeBubble("%d[%f] Message from remote node", nodeIndexOf(this), simTime());
  if (!msg->isSelfMessage()) delete msg;
}

void MAC::sendToRadio(int kind) {
  macToRadio->setKind(kind);
  send(macToRadio->dup(), toRadio);
}

void MAC::sendDataToRadio(kit::Message* msg) { send(msg, toRadio); }

void MAC::armTimer(unsigned ticks, int kind) {
  // Ticks of the nominal clock to seconds, so the deadline is an instant of
  // simulated time; the wait is what remains of it from now.
  const double waitTime = (static_cast<double>(ticks) * CLOCK_TICK + refTime) - simTime();
  setClockTimer(waitTime, kind);
}

void MAC::setClockTimer(kit::SimTime waitTime, int kind) {
  // The local clock counts whole ticks: the wait converts to them by the
  // same rule as the protocol durations.
  const int ticks = secondsToTicks(waitTime);
  // epsilon is a deviation per tick, as a fraction of a tick: summed over
  // the wait it is a deviation in ticks.
  double deviation = epsilon->doubleValue();
  if (epsilon->isConstantNumber()) {
    deviation = (ticks - 1) * deviation;
  } else {
    // A random expression: every tick of the wait gets its own deviation.
    for (int j = 1; j < ticks; j++) deviation = deviation + epsilon->doubleValue();
  }
  const double skew = deviation * CLOCK_TICK;  // ticks to seconds
  debugTrace(5, DBG_CAT_CLOCK, "%d:[%.5f] MAC: wait_clock_ticks=%d; wait_time=%.5f; clock_skew=%.10f\n",
             nodeIndexOf(this), simTime(), ticks, waitTime, skew);
  macTimer.setKind(kind);
  scheduleAt(simTime() + waitTime + skew, &macTimer);
}

void MAC::rebaseTime() {
  if (macTimer.isScheduled()) {
    // Keep the pending deadline at the same distance from the reference.
    const kit::SimTime deadline = macTimer.arrivalTime();
    cancelEvent(&macTimer);
    scheduleAt((simTime() - refTime) + deadline, &macTimer);
  }
  refTime = simTime();
}

void MAC::nodeBubble(const char* format, ...) {
  // Only a graphical interface shows bubbles; on the console the call has no
  // effect, so nothing is formatted or looked up there.
  if (!kit::mout.isGUI()) return;
  kit::Module* m = this;
  while (m->parentModule() != nullptr && m->fullName().find("node") == std::string::npos) m = m->parentModule();
  if (m->fullName().find("node") == std::string::npos) return;
  char text[256];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  bubble(text);
  m->bubble(text);
}

}  // namespace model
