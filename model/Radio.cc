/*
 * A node's transceiver state machine. handleMessage() sends each message by its arrival gate to
 * one of three handlers, each a switch on the kind under the current state and receive mode. A
 * single reusable self-message, radioTimer, carries the pending TX_END, SENSE_DONE or
 * TURNAROUND_DONE, and scheduleRadioTimer() never moves a pending one. So handlers that need a
 * fresh timer cancel it first. Notifications to the MAC are copies of one template message,
 * toMacMsg.
 */
#include "model/Radio.h"

#include <algorithm>

#include "kit/Distributions.h"
#include "kit/Error.h"
#include "kit/Fact.h"
#include "kit/Simulation.h"
#include "model/Constants.h"
#include "model/KeptTexts.h"
#include "model/ModuleTree.h"
#include "model/Observer.h"

namespace model {

Radio::~Radio() {
  delete radioTimer;  // a scheduled message leaves the event set when deleted
  delete toMacMsg;
}

void Radio::initialize() {
  state = RADIO_STATE_RX_MODE;
  radioTimer = new kit::Message(MSG_NAME_RADIO, 0);
  toMacMsg = new kit::Message(MSG_NAME_RADIO_TO_MAC, 0);
  toMac = kit::Route(gate("to_mac"));
  toAir = kit::Route(gate("to_air"));
  fromAirGate = gate("from_air");
  fromMacGate = gate("from_mac");
  observer = Observer::find("Radio");
}

void Radio::finish() {
  if (radioTimer != nullptr) {
    cancelAndDelete(radioTimer);
    // Nulled so the destructor's delete of the same pointers deletes nothing.
    radioTimer = nullptr;
  }
  if (toMacMsg != nullptr) {
    cancelAndDelete(toMacMsg);
    toMacMsg = nullptr;
  }
}

void Radio::handleMessage(kit::Message* msg) {
  debugTrace(5, DBG_CAT_RADIO, "%d:[%.5f] RADIO: State=%d; RM=%d messageType:%d\n", nodeIndexOf(this), simTime(), state,
             receiveMode, msg->kind());
  if (msg->arrivalGate() == fromAirGate) {
    handleFromAir(msg);
  } else if (msg->arrivalGate() == fromMacGate) {
    handleFromMac(msg);
  } else {
    // Anything not from the two input gates is taken as radioTimer, the only self-message.
    handleTimer(msg);
  }
  // Only copies go on: what arrived ends here.
  if (!msg->isSelfMessage()) delete msg;
}

void Radio::handleFromAir(kit::Message* msg) {
  const int sender = msg->senderModuleId();
  const int kind = msg->kind();

  if (!isReceiving()) {
    // Not listening: nothing reaches the MAC, but carriers are still noted.
    if (kind == MSG_TYPE_CARRIER_ON) {
      addTransmitter(sender);
    } else if (kind == MSG_TYPE_CARRIER_OFF) {
      removeTransmitter(sender);
    }
    return;
  }

  switch (kind) {
    case MSG_TYPE_CARRIER_ON:
      // In RX a further carrier is ignored: a reception is already marked.
      if (state == RADIO_STATE_RX_MODE) {
        // In data mode a carrier only moves the radio to RX, with no sensing timer.
        if (receiveMode == RCV_MODE_CARRIER) scheduleRadioTimer(MSG_TYPE_SENSE_DONE, senseDelay());
        state = RADIO_STATE_RX;
        addTransmitter(sender);
      }
      return;

    case MSG_TYPE_CARRIER_OFF:
      ZASSERT(state == RADIO_STATE_RX || state == RADIO_STATE_RX_MODE, kept::RECEIVING_AT_CARRIER_OFF, "Radio");
      // Cancels any pending sense so a stale SENSE_DONE cannot report a carrier that has ended.
      cancelEvent(radioTimer);
      removeTransmitter(sender);
      // NO_CARRIER goes up only when a reception was marked and no transmitter remains.
      if (transmitters.empty() && state == RADIO_STATE_RX) {
        sendToMac(MSG_TYPE_NO_CARRIER);
        state = RADIO_STATE_RX_MODE;
      }
      return;

    case MSG_TYPE_DATA_MSG: receiveData(msg, sender); return;

    case MSG_TYPE_TX_END:
      if (state == RADIO_STATE_RX) {
        removeTransmitter(sender);
        if (transmitters.empty()) state = RADIO_STATE_RX_MODE;
        // The end of a transmission ends a data reception with DATA_END, or ends a sensed carrier
        // with NO_CARRIER after dropping the pending sense.
        if (receiveMode == RCV_MODE_DATA) {
          ZASSERT(transmitters.size() == 0, "transmitters.size() == 0", "Radio");
          sendToMac(MSG_TYPE_DATA_END);
        } else {
          cancelEvent(radioTimer);
          sendToMac(MSG_TYPE_NO_CARRIER);
        }
      }
      return;
  }
  ZASSERT(false, "false", "Radio");
}

void Radio::receiveData(kit::Message* msg, int sender) {
  // Data starts a reception when listening idle in RX_MODE, and whenever the radio only senses
  // carrier; otherwise the radio is in RX in data mode, which is a collision.
  if (state == RADIO_STATE_RX_MODE || receiveMode == RCV_MODE_CARRIER) {
    state = RADIO_STATE_RX;
    addTransmitter(sender);
    if (receiveMode == RCV_MODE_DATA) {
      ZASSERT(transmitters.size() == 1, "transmitters.size() == 1", "Radio");
      // A copy, because handleMessage() deletes the original.
      send(msg->dup(), toMac);
    } else {
      // While sensing, data counts as a carrier.
      scheduleRadioTimer(MSG_TYPE_SENSE_DONE, senseDelay());
    }
  } else {
    // A second data message during a reception in data mode.
    observer->reportCollision();
    kit::reportFact(*this, "collision");
    sendToMac(MSG_TYPE_COLLISION);
    // Dropping the reception lets the next data message start a new one from RX_MODE.
    transmitters.clear();
    state = RADIO_STATE_RX_MODE;
  }
}

void Radio::handleFromMac(kit::Message* msg) {
  switch (msg->kind()) {
    case MSG_TYPE_RADIO_IDLE:
      ZASSERT(state != RADIO_STATE_TX, "state != RADIO_STATE_TX", "Radio");
      cancelEvent(radioTimer);
      state = RADIO_STATE_IDLE;
      // Carriers noted before going idle must not count in a later reception.
      transmitters.clear();
      return;

    case MSG_TYPE_RCV_DATA:
      // Cancelled first, since scheduleRadioTimer() would drop the turnaround while another timer
      // is pending.
      cancelEvent(radioTimer);
      receiveMode = RCV_MODE_DATA;
      if (state == RADIO_STATE_IDLE || state == RADIO_STATE_TX_MODE) {
        // Leaving idle or transmit costs a turnaround, after which TURNAROUND_DONE enters RX_MODE
        // and starts sensing.
        scheduleRadioTimer(MSG_TYPE_TURNAROUND_DONE, TURNAROUND_TIME);
      } else {
        state = RADIO_STATE_RX_MODE;
      }
      return;

    case MSG_TYPE_RCV_CARRIER:
      ZASSERT(state != RADIO_STATE_TX, "state != RADIO_STATE_TX", "Radio");
      receiveMode = RCV_MODE_CARRIER;
      cancelEvent(radioTimer);
      if (state == RADIO_STATE_IDLE || state == RADIO_STATE_TX_MODE) {
        scheduleRadioTimer(MSG_TYPE_TURNAROUND_DONE, TURNAROUND_TIME);
      } else {
        state = RADIO_STATE_RX_MODE;
        scheduleRadioTimer(MSG_TYPE_SENSE_DONE, senseDelay());
      }
      return;

    case MSG_TYPE_CARRIER_START:
      ZASSERT(!(state == RADIO_STATE_RX && receiveMode == RCV_MODE_DATA),
              "!(state == RADIO_STATE_RX && receiveMode == RCV_MODE_DATA)", "Radio");
      cancelEvent(radioTimer);
      // Sent before the state changes, since sendToAir() delays by the turnaround only while the
      // state is still a receiving one.
      sendToAir(newAirMessage(MSG_TYPE_CARRIER_ON));
      state = RADIO_STATE_TX;
      transmitters.clear();
      return;

    case MSG_TYPE_CARRIER_STOP:
      ZASSERT(state == RADIO_STATE_TX, "state == RADIO_STATE_TX", "Radio");
      // The state is TX here, so the carrier off leaves at once.
      sendToAir(newAirMessage(MSG_TYPE_CARRIER_OFF));
      state = RADIO_STATE_TX_MODE;
      return;

    case MSG_TYPE_DATA_MSG:
      // Cancelled so the TX_END timer below is not dropped behind a pending sense or turnaround.
      cancelEvent(radioTimer);
      sendToAir(msg->dup());
      // The air time runs from the command, not from the departure; it is
      // the length plus 4 units of framing, each unit AIR_TIME_PER_UNIT seconds.
      scheduleRadioTimer(MSG_TYPE_TX_END, static_cast<double>(msg->length() + 4) * AIR_TIME_PER_UNIT);
      state = RADIO_STATE_TX;
      transmitters.clear();
      return;
  }
  ZASSERT(false, "false", "Radio");
}

void Radio::handleTimer(kit::Message* msg) {
  switch (msg->kind()) {
    case MSG_TYPE_TX_END:
      ZASSERT(state == RADIO_STATE_TX, "state == RADIO_STATE_TX", "Radio");
      sendToMac(MSG_TYPE_TX_END);
      sendToAir(newAirMessage(MSG_TYPE_TX_END));
      state = RADIO_STATE_TX_MODE;
      return;

    case MSG_TYPE_SENSE_DONE:
      ZASSERT(state == RADIO_STATE_RX || state == RADIO_STATE_RX_MODE, kept::RECEIVING_AT_SENSE_DONE, "Radio");
      // In data mode a sense ends silently: only carrier sensing reports to the MAC.
      if (receiveMode == RCV_MODE_CARRIER) {
        if (!transmitters.empty()) {
          sendToMac(MSG_TYPE_CARRIER_DETECTED);
          state = RADIO_STATE_RX;
        } else {
          sendToMac(MSG_TYPE_NO_CARRIER);
        }
      }
      return;

    case MSG_TYPE_TURNAROUND_DONE:
      ZASSERT(state != RADIO_STATE_TX, "state != RADIO_STATE_TX", "Radio");
      state = RADIO_STATE_RX_MODE;
      scheduleRadioTimer(MSG_TYPE_SENSE_DONE, senseDelay());
      return;
  }
  debugTrace(2, DBG_CAT_RADIO, "%d:[%.5f] MAC: State=%d; messageKind:%d\n", nodeIndexOf(this), simTime(), state,
             msg->kind());
  ZASSERT(false, "false", "Radio");
}

void Radio::sendToAir(kit::Message* msg) {
  // Leaving a receiving state costs the receive-to-transmit turnaround.
  if (isReceiving()) {
    sendDelayed(msg, TURNAROUND_TIME, toAir);
  } else {
    send(msg, toAir);
  }
}

void Radio::sendToMac(int kind) {
  toMacMsg->setKind(kind);
  // The template keeps only the last kind and is never sent itself; each copy goes to the MAC.
  send(toMacMsg->dup(), toMac);
}

kit::Message* Radio::newAirMessage(int kind) const {
  kit::Message* msg = new kit::Message(MSG_NAME_RADIO);
  msg->setKind(kind);
  // Control messages on the medium have no length and no priority.
  msg->setLength(0);
  msg->setPriority(0);
  return msg;
}

void Radio::scheduleRadioTimer(int kind, kit::SimTime delay) {
  // A pending timer is never moved; the request is dropped.
  if (radioTimer->isScheduled()) {
    // The trace appears only when a request of another kind is lost.
    if (radioTimer->kind() != kind) {
      debugTrace(6, DBG_CAT_RADIO, "\n%d:[%.5f] RADIO: *** Radio Message already Scheduled **** \n", nodeIndexOf(this),
                 simTime());
    }
    return;
  }
  radioTimer->setKind(kind);
  scheduleAt(simTime() + delay, radioTimer);
}

// Between 128 and 480 microseconds, most likely near 155, drawn from stream 0.
kit::SimTime Radio::senseDelay() { return kit::triang(*rng(0), SENSE_DELAY_MIN, SENSE_DELAY_MODE, SENSE_DELAY_MAX); }

void Radio::addTransmitter(int id) {
  if (std::find(transmitters.begin(), transmitters.end(), id) == transmitters.end()) {
    // Ids are kept once each; a repeated carrier on from the same sender changes nothing.
    transmitters.insert(transmitters.begin(), id);
  }
}

void Radio::removeTransmitter(int id) {
  auto it = std::find(transmitters.begin(), transmitters.end(), id);
  // Removing an id not held does nothing, so a carrier off without a carrier on is harmless.
  if (it != transmitters.end()) transmitters.erase(it);
}

}  // namespace model
