// The tournament protocol engine of the MAC: a finite-state machine driven
// by the MAC timer's expiries, the Radio's indications and the MAC's own
// inputs (data queued, state entered).  Waits are deadlines counted in ticks
// from refTime; re-basing moves refTime to now at chosen transitions.
//
// Invariant: a state's entry action arms the timer only when it is not
// pending: every transition follows the timer's own expiry or cancels it
// first.
#include "kit/Error.h"
#include "model/Constants.h"
#include "model/MAC.h"
#include "model/Observer.h"

namespace model {

// Tournament trace lines: node index and time, then a fixed indentation.
#define MAC_TOURNAMENT_TRACE "%2d:[%.5f]\tdoMACProtocol:                                   "

namespace {

// Deadlines of the states, in ticks after refTime.
unsigned listenTicks() { return LISTEN_GUARD_TICKS + CARRIER_SENSE_TICKS; }      // 24
unsigned sotSwitchTicks() { return IDLE_GUARD_TICKS + TURNAROUND_TICKS; }        // 26
unsigned sotHeardTicks() { return SOT_TICKS - CARRIER_SENSE_TICKS; }             // 193
unsigned bitTicks() { return TWO_PULSES_TICKS + TWO_GUARDS_TICKS; }              // 208
unsigned dataPhaseTicks() { return PULSE_TICKS + DATA_PHASE_TICKS; }             // 252
unsigned postWaitTicks() { return IDLE_GUARD_TICKS + CARRIER_SENSE_TICKS; }      // 34
unsigned sotSwitchNewTicks() { return TURNAROUND_TICKS + CARRIER_SENSE_TICKS; }  // 20

}  // namespace

void MAC::goTo(int next) {
  state = next;
  doMACProtocol(MSG_TYPE_ENTER_STATE);
}

void MAC::startOwnCarrier() {
  sendToRadio(MSG_TYPE_RADIO_IDLE);
  sendToRadio(MSG_TYPE_CARRIER_START);
}

bool MAC::currentBitIsOne() const {
  const uint16_t mask = static_cast<uint16_t>(1u << (npriobits - 1 - bitIndex));
  return (prio & mask) != 0;
}

void MAC::unexpectedInput() { ZASSERT(false, "FALSE", "MAC"); }

void MAC::beginTournament() {
  bitIndex = 0;
  tournamentNumber += 1;
  if (!macQueue.empty()) {
    winner = true;
    listen = false;
    sendMsg = macQueue.head();
    ZASSERT(sendMsg != nullptr, "sendMsg!=NULL", "MAC");
    prio = static_cast<uint16_t>(sendMsg->priority());
    macQueue.remove(sendMsg);
    debugTrace(6, DBG_CAT_MAC, MAC_TOURNAMENT_TRACE "TRNMT:%2d;PRIO=%2d.\n", nodeIndex(), simTime(), tournamentNumber,
               prio);
  } else {
    prio = 0xFFFF;
    winner = false;
    listen = true;
    sendMsg = nullptr;
    debugTrace(6, DBG_CAT_MAC, MAC_TOURNAMENT_TRACE "TRNMT:%2d;PRIO=INV.\n", nodeIndex(), simTime(), tournamentNumber);
  }
}

void MAC::doMACProtocol(int messageType) {
  debugTrace(5, DBG_CAT_MAC, "%2d:[%.5f]\tdoMACProtocol: State=%2d; messageType:%2d (i=%2d)\n", nodeIndex(), simTime(),
             state, messageType, bitIndex);

  switch (state) {
    case MAC_STATE_INIT:
      if (messageType == MSG_TYPE_ENTER_STATE) {
        sendToRadio(MSG_TYPE_RCV_CARRIER);
        prio = 0xFFFF;
        winner = false;
        rebaseTime();
        goTo(MAC_STATE_LISTEN);
        return;
      }
      break;

    case MAC_STATE_LISTEN:
      switch (messageType) {
        case MSG_TYPE_ENTER_STATE:
          channelFreeSeen = false;
          armTimer(listenTicks(), MSG_TYPE_GUARD_TIMEOUT);
          return;
        case MSG_TYPE_GUARD_TIMEOUT:
          // Without a no-carrier report the state waits for the Radio.
          if (channelFreeSeen) {
            rebaseTime();
            tournamentsSinceSync = 0;
            goTo(MAC_STATE_SYNC_WAIT);
          }
          return;
        case MSG_TYPE_CARRIER_DETECTED:
          return;
        case MSG_TYPE_NO_CARRIER:
        case MSG_TYPE_DATA_END:
          channelFreeSeen = true;
          if (!macTimer.isScheduled()) {
            rebaseTime();
            goTo(MAC_STATE_SYNC_WAIT);
          }
          return;
      }
      break;

    case MAC_STATE_SYNC_WAIT:
      switch (messageType) {
        case MSG_TYPE_ENTER_STATE:
          armTimer(SYNC_SILENCE_TICKS, MSG_TYPE_SYNC_TIMEOUT);
          return;
        case MSG_TYPE_SYNC_TIMEOUT:
          rebaseTime();
          goTo(MAC_STATE_READY);
          return;
        case MSG_TYPE_CARRIER_DETECTED:
          cancelEvent(&macTimer);
          rebaseTime();
          goTo(MAC_STATE_SOT_HEARD);
          return;
        case MSG_TYPE_NO_CARRIER:
        case MSG_TYPE_DATA_END:
          // The silence has to start again from now.
          cancelEvent(&macTimer);
          rebaseTime();
          armTimer(SYNC_SILENCE_TICKS, MSG_TYPE_SYNC_TIMEOUT);
          return;
      }
      break;

    case MAC_STATE_READY:
      switch (messageType) {
        case MSG_TYPE_ENTER_STATE:
          armTimer(IDLE_GUARD_TICKS, MSG_TYPE_IDLE_TIMEOUT);
          return;
        case MSG_TYPE_IDLE_TIMEOUT:
          // With an empty queue no timer is left: the state waits for data
          // or for a neighbour's carrier.
          if (!macQueue.empty()) {
            startOwnCarrier();
            goTo(MAC_STATE_SOT_SWITCH);
          }
          return;
        case MSG_TYPE_DATA_QUEUED:
          // While the idle wait runs, its timeout will find the message.
          if (!macTimer.isScheduled()) {
            rebaseTime();
            startOwnCarrier();
            goTo(MAC_STATE_SOT_SWITCH_NEW);
          }
          return;
        case MSG_TYPE_CARRIER_DETECTED:
          // Join the tournament a neighbour has started, even with nothing
          // to send.
          cancelEvent(&macTimer);
          rebaseTime();
          startOwnCarrier();
          goTo(MAC_STATE_SOT_TX);
          return;
        case MSG_TYPE_NO_CARRIER:
          return;
        case MSG_TYPE_DATA_END:
          // The idle timer may still be pending; state 2 arms its own.
          cancelEvent(&macTimer);
          rebaseTime();
          goTo(MAC_STATE_SYNC_WAIT);
          return;
      }
      break;

    case MAC_STATE_SOT_SWITCH:
      switch (messageType) {
        case MSG_TYPE_ENTER_STATE:
          armTimer(sotSwitchTicks(), MSG_TYPE_GUARD_TIMEOUT);
          return;
        case MSG_TYPE_GUARD_TIMEOUT:
          rebaseTime();
          goTo(MAC_STATE_SOT_TX);
          return;
        case MSG_TYPE_CARRIER_DETECTED:
          return;
      }
      break;

    case MAC_STATE_SOT_TX:
      switch (messageType) {
        case MSG_TYPE_ENTER_STATE:
          armTimer(SOT_TICKS, MSG_TYPE_SOT_TIMEOUT);
          return;
        case MSG_TYPE_SOT_TIMEOUT:
          sendToRadio(MSG_TYPE_CARRIER_STOP);
          rebaseTime();  // the tournament's reference
          goTo(MAC_STATE_TOURNAMENT);
          return;
        case MSG_TYPE_CARRIER_DETECTED:
          return;
      }
      break;

    case MAC_STATE_SOT_HEARD:
      switch (messageType) {
        case MSG_TYPE_ENTER_STATE:
          armTimer(sotHeardTicks(), MSG_TYPE_SOT_TIMEOUT);
          return;
        case MSG_TYPE_SOT_TIMEOUT:
          goTo(MAC_STATE_SOT_HEARD_END);
          return;
        case MSG_TYPE_CARRIER_DETECTED:
          return;
        case MSG_TYPE_NO_CARRIER:
          // Too short for a start of tournament.
          cancelEvent(&macTimer);
          rebaseTime();
          goTo(MAC_STATE_SYNC_WAIT);
          return;
      }
      break;

    case MAC_STATE_SOT_HEARD_END:
      switch (messageType) {
        case MSG_TYPE_ENTER_STATE:
          armTimer(SOT_TICKS, MSG_TYPE_SOT_TIMEOUT);
          return;
        case MSG_TYPE_SOT_TIMEOUT:
          rebaseTime();  // the tournament's reference
          goTo(MAC_STATE_TOURNAMENT);
          return;
        case MSG_TYPE_CARRIER_DETECTED:
        case MSG_TYPE_NO_CARRIER:
          return;
      }
      break;

    case MAC_STATE_TOURNAMENT:
      if (messageType == MSG_TYPE_ENTER_STATE) {
        beginTournament();
        observer->startTournament();
        goTo(MAC_STATE_SLOT1_WAIT);
        return;
      }
      break;

    case MAC_STATE_SLOT1_WAIT:
      switch (messageType) {
        case MSG_TYPE_ENTER_STATE:
          armTimer(SLOT_GUARD_TICKS + bitTicks() * bitIndex, MSG_TYPE_SUBSLOT_START);
          return;
        case MSG_TYPE_SUBSLOT_START:
          heardSlot2 = false;
          heardSlot1 = false;
          sendToRadio(contendsWithDominantBit() ? MSG_TYPE_CARRIER_START : MSG_TYPE_RCV_CARRIER);
          goTo(MAC_STATE_SLOT1);
          return;
        case MSG_TYPE_CARRIER_DETECTED:
        case MSG_TYPE_NO_CARRIER:
          return;
      }
      break;

    case MAC_STATE_SLOT1:
      switch (messageType) {
        case MSG_TYPE_ENTER_STATE:
          armTimer(PULSE_TICKS + SLOT_GUARD_TICKS + bitTicks() * bitIndex, MSG_TYPE_SUBSLOT_END);
          return;
        case MSG_TYPE_SUBSLOT_END:
          sendToRadio(contendsWithDominantBit() ? MSG_TYPE_CARRIER_STOP : MSG_TYPE_RADIO_IDLE);
          goTo(MAC_STATE_SLOT2_WAIT);
          return;
        case MSG_TYPE_CARRIER_DETECTED:
          heardSlot1 = true;
          debugTrace(6, DBG_CAT_MAC, MAC_TOURNAMENT_TRACE "W=%2d; hDBit1\n", nodeIndex(), simTime(), winner);
          return;
        case MSG_TYPE_NO_CARRIER:
          return;
      }
      break;

    case MAC_STATE_SLOT2_WAIT:
      switch (messageType) {
        case MSG_TYPE_ENTER_STATE:
          armTimer(PULSE_TICKS + TWO_GUARDS_TICKS + bitTicks() * bitIndex, MSG_TYPE_SUBSLOT_START);
          return;
        case MSG_TYPE_SUBSLOT_START:
          // A dominant bit heard in sub-slot 1 is repeated for the nodes two
          // hops from its sender.
          sendToRadio(heardSlot1 ? MSG_TYPE_CARRIER_START : MSG_TYPE_RCV_CARRIER);
          goTo(MAC_STATE_SLOT2);
          return;
        case MSG_TYPE_CARRIER_DETECTED:
        case MSG_TYPE_NO_CARRIER:
          return;
      }
      break;

    case MAC_STATE_SLOT2:
      switch (messageType) {
        case MSG_TYPE_ENTER_STATE:
          armTimer(TWO_PULSES_TICKS + TWO_GUARDS_TICKS + bitTicks() * bitIndex, MSG_TYPE_SUBSLOT_END);
          return;
        case MSG_TYPE_SUBSLOT_END: {
          sendToRadio(heardSlot1 ? MSG_TYPE_CARRIER_STOP : MSG_TYPE_RADIO_IDLE);
          hDBit = heardSlot1 || heardSlot2;
          const bool bitIsOne = currentBitIsOne();
          if (winner && hDBit && bitIsOne) winner = false;  // lost to a dominant bit
          debugTrace(6, DBG_CAT_MAC, MAC_TOURNAMENT_TRACE "W=%2d; hDBit=%2d; PRIO=%d; PRIO(i)=%d\n", nodeIndex(),
                     simTime(), winner, hDBit, prio, bitIsOne ? 1 : 0);
          goTo(MAC_STATE_BIT_END);
          return;
        }
        case MSG_TYPE_CARRIER_DETECTED:
          heardSlot2 = true;
          return;
        case MSG_TYPE_NO_CARRIER:
          return;
      }
      break;

    case MAC_STATE_BIT_END:
      if (messageType == MSG_TYPE_ENTER_STATE) {
        if (bitIndex < npriobits - 1) {
          bitIndex += 1;
          goTo(MAC_STATE_SLOT1_WAIT);
          return;
        }
        if (listen) {
          debugTrace(4, DBG_CAT_MAC, MAC_TOURNAMENT_TRACE "TRNMT %2d:LIST\n", nodeIndex(), simTime(), tournamentNumber);
        } else if (winner) {
          debugTrace(4, DBG_CAT_MAC, MAC_TOURNAMENT_TRACE "TRNMT %2d:WON\n", nodeIndex(), simTime(), tournamentNumber);
        } else {
          debugTrace(4, DBG_CAT_MAC, MAC_TOURNAMENT_TRACE "TRNMT %2d:LOST\n", nodeIndex(), simTime(), tournamentNumber);
        }
        sendToRadio(MSG_TYPE_RCV_DATA);
        rebaseTime();
        goTo(MAC_STATE_RESULT);
        return;
      }
      break;

    case MAC_STATE_RESULT:
      // Every input this state does not name is ignored.
      if (messageType == MSG_TYPE_ENTER_STATE) {
        if (winner) {
          armTimer(PULSE_TICKS, MSG_TYPE_SUBSLOT_END);
          return;
        }
        if (!listen) {
          // The message waits, at the head of the queue, for the next
          // tournament; the queue limit does not apply to it.
          macQueue.insert(sendMsg);
          sendMsg = nullptr;
        }
        goTo(MAC_STATE_DATA_PHASE);
      } else if (messageType == MSG_TYPE_SUBSLOT_END) {
        const bool handedOver = sendDataToRadio(sendMsg);
        sendMsg = nullptr;  // the Radio owns it now
        if (handedOver) observer->reportTransmission();
        goTo(MAC_STATE_DATA_PHASE);
      }
      return;

    case MAC_STATE_DATA_PHASE:
      switch (messageType) {
        case MSG_TYPE_ENTER_STATE:
          armTimer(dataPhaseTicks(), MSG_TYPE_DATA_PHASE_END);
          return;
        case MSG_TYPE_DATA_PHASE_END:
          rebaseTime();
          sendToRadio(MSG_TYPE_RCV_CARRIER);
          goTo(MAC_STATE_POST_DATA);
          return;
        case MSG_TYPE_CARRIER_DETECTED:
        case MSG_TYPE_NO_CARRIER:
        case MSG_TYPE_DATA_MSG:
        case MSG_TYPE_DATA_END:
        case MSG_TYPE_COLLISION:
          return;
        case MSG_TYPE_TX_END:
          sendMsg = nullptr;
          return;
      }
      break;

    case MAC_STATE_POST_DATA:
      switch (messageType) {
        case MSG_TYPE_ENTER_STATE:
          armTimer(listenTicks(), MSG_TYPE_GUARD_TIMEOUT);
          return;
        case MSG_TYPE_GUARD_TIMEOUT:
          rebaseTime();
          tournamentsSinceSync += 1;
          observer->endTournament();
          goTo(tournamentsSinceSync < TOURNAMENTS_PER_SYNC ? MAC_STATE_POST_WAIT : MAC_STATE_INIT);
          return;
        case MSG_TYPE_CARRIER_DETECTED:
        case MSG_TYPE_NO_CARRIER:
        case MSG_TYPE_DATA_END:
          return;
      }
      break;

    case MAC_STATE_POST_WAIT:
      switch (messageType) {
        case MSG_TYPE_ENTER_STATE:
          armTimer(postWaitTicks(), MSG_TYPE_IDLE_TIMEOUT);
          return;
        case MSG_TYPE_IDLE_TIMEOUT:
          rebaseTime();
          goTo(MAC_STATE_READY);
          return;
        case MSG_TYPE_CARRIER_DETECTED:
          cancelEvent(&macTimer);
          rebaseTime();
          startOwnCarrier();
          goTo(MAC_STATE_SOT_TX);
          return;
        case MSG_TYPE_NO_CARRIER:
          return;
      }
      break;

    case MAC_STATE_SOT_SWITCH_NEW:
      switch (messageType) {
        case MSG_TYPE_ENTER_STATE:
          armTimer(sotSwitchNewTicks(), MSG_TYPE_GUARD_TIMEOUT);
          return;
        case MSG_TYPE_GUARD_TIMEOUT:
          rebaseTime();
          goTo(MAC_STATE_SOT_TX);
          return;
        case MSG_TYPE_CARRIER_DETECTED:
          return;
      }
      break;
  }
  unexpectedInput();
}

}  // namespace model
