// The tournament protocol engine of the MAC: a finite-state machine driven
// by the MAC timer's expiries, the Radio's indications and the MAC's own
// inputs (data queued, state entered).  Waits are deadlines counted in ticks
// from refTime; re-basing moves refTime to now at chosen transitions.
//
// Each state is one function: its entry action (input MSG_TYPE_ENTER_STATE)
// and its reactions.  It returns the state to enter next, or STAY; entering
// a state is done by the dispatcher alone (doMACProtocol), which runs the
// new state's entry action within the same event.
//
// Invariant: a state's entry action arms the timer only when it is not
// pending: every transition follows the timer's own expiry or cancels it
// first.
#include <iterator>

#include "kit/Error.h"
#include "model/Constants.h"
#include "model/ModuleTree.h"
#include "model/MAC.h"
#include "model/Observer.h"

namespace model {

// A tournament trace line: node index and time, a fixed indentation, then
// `format` filled with the remaining arguments.
#define TOURNAMENT_TRACE(level, format, ...)                                                               \
  debugTrace((level), DBG_CAT_MAC, "%2d:[%.5f]\tdoMACProtocol:                                   " format, \
             nodeIndexOf(this), simTime(), __VA_ARGS__)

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

// One function per state, indexed by the state's value.
const MAC::StateFunction MAC::STATE_FUNCTIONS[] = {
    &MAC::inInit,      &MAC::inListen,   &MAC::inSyncWait,   &MAC::inReady,     &MAC::inSotSwitch,
    &MAC::inSotTx,     &MAC::inSotHeard, &MAC::inSotHeardEnd, &MAC::inTournament, &MAC::inSlot1Wait,
    &MAC::inSlot1,     &MAC::inSlot2Wait, &MAC::inSlot2,     &MAC::inBitEnd,    &MAC::inResult,
    &MAC::inDataPhase, &MAC::inPostData, &MAC::inPostWait,   &MAC::inSotSwitchNew,
};

// A state change runs the new state's entry action at once, in the same
// event, and so on until a state stays: the loop takes the place of the
// engine calling itself with MSG_TYPE_ENTER_STATE after every change.  Each
// pass writes the engine's trace line, with the state and bit index as they
// are when the entry action begins.
void MAC::doMACProtocol(int messageType) {
  static_assert(std::size(STATE_FUNCTIONS) == MAC_STATE_SOT_SWITCH_NEW + 1, "one function per state");
  for (int input = messageType;; input = MSG_TYPE_ENTER_STATE) {
    debugTrace(5, DBG_CAT_MAC, "%2d:[%.5f]\tdoMACProtocol: State=%2d; messageType:%2d (i=%2d)\n",
               nodeIndexOf(this), simTime(), state, input, bitIndex);
    const int next = (this->*STATE_FUNCTIONS[state])(input);
    if (next == STAY) return;
    state = next;
  }
}

void MAC::startOwnCarrier() {
  sendToRadio(MSG_TYPE_RADIO_IDLE);
  sendToRadio(MSG_TYPE_CARRIER_START);
}

void MAC::restartClockNow() {
  cancelEvent(&macTimer);
  rebaseTime();
}

bool MAC::currentBitIsOne() const {
  const uint16_t mask = static_cast<uint16_t>(1u << (npriobits - 1 - bitIndex));
  return (prio & mask) != 0;
}

int MAC::unexpectedInput() {
  ZASSERT(false, "FALSE", "MAC");
  return STAY;
}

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
    TOURNAMENT_TRACE(6, "TRNMT:%2d;PRIO=%2d.\n", tournamentNumber, prio);
  } else {
    prio = 0xFFFF;
    winner = false;
    listen = true;
    sendMsg = nullptr;
    TOURNAMENT_TRACE(6, "TRNMT:%2d;PRIO=INV.\n", tournamentNumber);
  }
}

int MAC::inInit(int input) {
  if (input != MSG_TYPE_ENTER_STATE) return unexpectedInput();
  sendToRadio(MSG_TYPE_RCV_CARRIER);
  prio = 0xFFFF;
  winner = false;
  rebaseTime();
  return MAC_STATE_LISTEN;
}

int MAC::inListen(int input) {
  switch (input) {
    case MSG_TYPE_ENTER_STATE:
      channelFreeSeen = false;
      armTimer(listenTicks(), MSG_TYPE_GUARD_TIMEOUT);
      return STAY;
    case MSG_TYPE_GUARD_TIMEOUT:
      // Without a no-carrier report the state waits for the Radio.
      if (!channelFreeSeen) return STAY;
      rebaseTime();
      tournamentsSinceSync = 0;
      return MAC_STATE_SYNC_WAIT;
    case MSG_TYPE_CARRIER_DETECTED:
      return STAY;
    case MSG_TYPE_NO_CARRIER:
    case MSG_TYPE_DATA_END:
      // A late report ends the state without resetting the tournament count.
      channelFreeSeen = true;
      if (macTimer.isScheduled()) return STAY;
      rebaseTime();
      return MAC_STATE_SYNC_WAIT;
  }
  return unexpectedInput();
}

int MAC::inSyncWait(int input) {
  switch (input) {
    case MSG_TYPE_ENTER_STATE:
      armTimer(SYNC_SILENCE_TICKS, MSG_TYPE_SYNC_TIMEOUT);
      return STAY;
    case MSG_TYPE_SYNC_TIMEOUT:
      rebaseTime();
      return MAC_STATE_READY;
    case MSG_TYPE_CARRIER_DETECTED:
      restartClockNow();
      return MAC_STATE_SOT_HEARD;
    case MSG_TYPE_NO_CARRIER:
    case MSG_TYPE_DATA_END:
      // The silence has to start again from now; the state is not entered
      // anew.
      restartClockNow();
      armTimer(SYNC_SILENCE_TICKS, MSG_TYPE_SYNC_TIMEOUT);
      return STAY;
  }
  return unexpectedInput();
}

int MAC::inReady(int input) {
  switch (input) {
    case MSG_TYPE_ENTER_STATE:
      armTimer(IDLE_GUARD_TICKS, MSG_TYPE_IDLE_TIMEOUT);
      return STAY;
    case MSG_TYPE_IDLE_TIMEOUT:
      // With an empty queue no timer is left: the state waits for data or
      // for a neighbour's carrier.
      if (macQueue.empty()) return STAY;
      startOwnCarrier();
      return MAC_STATE_SOT_SWITCH;  // refTime kept
    case MSG_TYPE_DATA_QUEUED:
      // While the idle wait runs, its timeout will find the message.
      if (macTimer.isScheduled()) return STAY;
      rebaseTime();
      startOwnCarrier();
      return MAC_STATE_SOT_SWITCH_NEW;
    case MSG_TYPE_CARRIER_DETECTED:
      // Join the tournament a neighbour has started, even with nothing to
      // send.
      restartClockNow();
      startOwnCarrier();
      return MAC_STATE_SOT_TX;
    case MSG_TYPE_NO_CARRIER:
      return STAY;
    case MSG_TYPE_DATA_END:
      // The idle timer may still be pending; MAC_STATE_SYNC_WAIT arms its
      // own.
      restartClockNow();
      return MAC_STATE_SYNC_WAIT;
  }
  return unexpectedInput();
}

int MAC::inSotSwitch(int input) {
  switch (input) {
    case MSG_TYPE_ENTER_STATE:
      // Counted from MAC_STATE_READY's reference: 6 ticks after its idle
      // timeout.
      armTimer(sotSwitchTicks(), MSG_TYPE_GUARD_TIMEOUT);
      return STAY;
    case MSG_TYPE_GUARD_TIMEOUT:
      rebaseTime();
      return MAC_STATE_SOT_TX;
    case MSG_TYPE_CARRIER_DETECTED:
      return STAY;
  }
  return unexpectedInput();
}

int MAC::inSotTx(int input) {
  switch (input) {
    case MSG_TYPE_ENTER_STATE:
      armTimer(SOT_TICKS, MSG_TYPE_SOT_TIMEOUT);
      return STAY;
    case MSG_TYPE_SOT_TIMEOUT:
      sendToRadio(MSG_TYPE_CARRIER_STOP);
      rebaseTime();  // the tournament's reference
      return MAC_STATE_TOURNAMENT;
    case MSG_TYPE_CARRIER_DETECTED:
      return STAY;
  }
  return unexpectedInput();
}

int MAC::inSotHeard(int input) {
  switch (input) {
    case MSG_TYPE_ENTER_STATE:
      armTimer(sotHeardTicks(), MSG_TYPE_SOT_TIMEOUT);
      return STAY;
    case MSG_TYPE_SOT_TIMEOUT:
      return MAC_STATE_SOT_HEARD_END;  // refTime kept
    case MSG_TYPE_CARRIER_DETECTED:
      return STAY;
    case MSG_TYPE_NO_CARRIER:
      // Too short for a start of tournament.
      restartClockNow();
      return MAC_STATE_SYNC_WAIT;
  }
  return unexpectedInput();
}

int MAC::inSotHeardEnd(int input) {
  switch (input) {
    case MSG_TYPE_ENTER_STATE:
      // Counted from the detection: 14 ticks after MAC_STATE_SOT_HEARD's
      // deadline.
      armTimer(SOT_TICKS, MSG_TYPE_SOT_TIMEOUT);
      return STAY;
    case MSG_TYPE_SOT_TIMEOUT:
      rebaseTime();  // the tournament's reference
      return MAC_STATE_TOURNAMENT;
    case MSG_TYPE_CARRIER_DETECTED:
    case MSG_TYPE_NO_CARRIER:
      return STAY;
  }
  return unexpectedInput();
}

int MAC::inTournament(int input) {
  if (input != MSG_TYPE_ENTER_STATE) return unexpectedInput();
  beginTournament();
  observer->startTournament();
  return MAC_STATE_SLOT1_WAIT;  // refTime kept for all bits
}

int MAC::inSlot1Wait(int input) {
  switch (input) {
    case MSG_TYPE_ENTER_STATE:
      armTimer(SLOT_GUARD_TICKS + bitTicks() * bitIndex, MSG_TYPE_SUBSLOT_START);
      return STAY;
    case MSG_TYPE_SUBSLOT_START:
      heardSlot2 = false;
      heardSlot1 = false;
      sendToRadio(contendsWithDominantBit() ? MSG_TYPE_CARRIER_START : MSG_TYPE_RCV_CARRIER);
      return MAC_STATE_SLOT1;
    case MSG_TYPE_CARRIER_DETECTED:
    case MSG_TYPE_NO_CARRIER:
      return STAY;
  }
  return unexpectedInput();
}

int MAC::inSlot1(int input) {
  switch (input) {
    case MSG_TYPE_ENTER_STATE:
      armTimer(PULSE_TICKS + SLOT_GUARD_TICKS + bitTicks() * bitIndex, MSG_TYPE_SUBSLOT_END);
      return STAY;
    case MSG_TYPE_SUBSLOT_END:
      sendToRadio(contendsWithDominantBit() ? MSG_TYPE_CARRIER_STOP : MSG_TYPE_RADIO_IDLE);
      return MAC_STATE_SLOT2_WAIT;
    case MSG_TYPE_CARRIER_DETECTED:
      heardSlot1 = true;
      TOURNAMENT_TRACE(6, "W=%2d; hDBit1\n", winner);
      return STAY;
    case MSG_TYPE_NO_CARRIER:
      return STAY;
  }
  return unexpectedInput();
}

int MAC::inSlot2Wait(int input) {
  switch (input) {
    case MSG_TYPE_ENTER_STATE:
      armTimer(PULSE_TICKS + TWO_GUARDS_TICKS + bitTicks() * bitIndex, MSG_TYPE_SUBSLOT_START);
      return STAY;
    case MSG_TYPE_SUBSLOT_START:
      // A dominant bit heard in sub-slot 1 is repeated for the nodes two
      // hops from its sender.
      sendToRadio(heardSlot1 ? MSG_TYPE_CARRIER_START : MSG_TYPE_RCV_CARRIER);
      return MAC_STATE_SLOT2;
    case MSG_TYPE_CARRIER_DETECTED:
    case MSG_TYPE_NO_CARRIER:
      return STAY;
  }
  return unexpectedInput();
}

int MAC::inSlot2(int input) {
  switch (input) {
    case MSG_TYPE_ENTER_STATE:
      armTimer(TWO_PULSES_TICKS + TWO_GUARDS_TICKS + bitTicks() * bitIndex, MSG_TYPE_SUBSLOT_END);
      return STAY;
    case MSG_TYPE_SUBSLOT_END: {
      sendToRadio(heardSlot1 ? MSG_TYPE_CARRIER_STOP : MSG_TYPE_RADIO_IDLE);
      heardDominantBit = heardSlot1 || heardSlot2;
      const bool bitIsOne = currentBitIsOne();
      if (winner && heardDominantBit && bitIsOne) winner = false;  // lost to a dominant bit
      TOURNAMENT_TRACE(6, "W=%2d; hDBit=%2d; PRIO=%d; PRIO(i)=%d\n", winner, heardDominantBit, prio, bitIsOne ? 1 : 0);
      return MAC_STATE_BIT_END;
    }
    case MSG_TYPE_CARRIER_DETECTED:
      heardSlot2 = true;
      return STAY;
    case MSG_TYPE_NO_CARRIER:
      return STAY;
  }
  return unexpectedInput();
}

int MAC::inBitEnd(int input) {
  if (input != MSG_TYPE_ENTER_STATE) return unexpectedInput();
  if (bitIndex < npriobits - 1) {
    bitIndex += 1;
    return MAC_STATE_SLOT1_WAIT;  // refTime kept
  }
  TOURNAMENT_TRACE(4, "TRNMT %2d:%s\n", tournamentNumber, listen ? "LIST" : winner ? "WON" : "LOST");
  sendToRadio(MSG_TYPE_RCV_DATA);
  rebaseTime();
  return MAC_STATE_RESULT;
}

// Every input this state does not name is ignored.
int MAC::inResult(int input) {
  if (input == MSG_TYPE_ENTER_STATE) {
    if (winner) {
      armTimer(PULSE_TICKS, MSG_TYPE_SUBSLOT_END);
      return STAY;
    }
    if (!listen) {
      // The message waits, at the head of the queue, for the next
      // tournament; the queue limit does not apply to it.
      macQueue.insert(sendMsg);
      sendMsg = nullptr;
    }
    return MAC_STATE_DATA_PHASE;  // refTime kept
  }
  if (input == MSG_TYPE_SUBSLOT_END) {
    sendDataToRadio(sendMsg);
    sendMsg = nullptr;  // the Radio owns it now
    observer->reportTransmission();
    return MAC_STATE_DATA_PHASE;  // refTime kept
  }
  return STAY;
}

int MAC::inDataPhase(int input) {
  switch (input) {
    case MSG_TYPE_ENTER_STATE:
      armTimer(dataPhaseTicks(), MSG_TYPE_DATA_PHASE_END);
      return STAY;
    case MSG_TYPE_DATA_PHASE_END:
      rebaseTime();
      sendToRadio(MSG_TYPE_RCV_CARRIER);
      return MAC_STATE_POST_DATA;
    case MSG_TYPE_CARRIER_DETECTED:
    case MSG_TYPE_NO_CARRIER:
    case MSG_TYPE_DATA_MSG:
    case MSG_TYPE_DATA_END:
    case MSG_TYPE_COLLISION:
      return STAY;
    case MSG_TYPE_TX_END:
      sendMsg = nullptr;
      return STAY;
  }
  return unexpectedInput();
}

int MAC::inPostData(int input) {
  switch (input) {
    case MSG_TYPE_ENTER_STATE:
      armTimer(listenTicks(), MSG_TYPE_GUARD_TIMEOUT);
      return STAY;
    case MSG_TYPE_GUARD_TIMEOUT:
      rebaseTime();
      tournamentsSinceSync += 1;
      observer->endTournament();
      return tournamentsSinceSync < TOURNAMENTS_PER_SYNC ? MAC_STATE_POST_WAIT : MAC_STATE_INIT;
    case MSG_TYPE_CARRIER_DETECTED:
    case MSG_TYPE_NO_CARRIER:
    case MSG_TYPE_DATA_END:
      return STAY;
  }
  return unexpectedInput();
}

int MAC::inPostWait(int input) {
  switch (input) {
    case MSG_TYPE_ENTER_STATE:
      armTimer(postWaitTicks(), MSG_TYPE_IDLE_TIMEOUT);
      return STAY;
    case MSG_TYPE_IDLE_TIMEOUT:
      rebaseTime();
      return MAC_STATE_READY;
    case MSG_TYPE_CARRIER_DETECTED:
      // Join, as in MAC_STATE_READY.
      restartClockNow();
      startOwnCarrier();
      return MAC_STATE_SOT_TX;
    case MSG_TYPE_NO_CARRIER:
      return STAY;
  }
  return unexpectedInput();
}

int MAC::inSotSwitchNew(int input) {
  switch (input) {
    case MSG_TYPE_ENTER_STATE:
      armTimer(sotSwitchNewTicks(), MSG_TYPE_GUARD_TIMEOUT);
      return STAY;
    case MSG_TYPE_GUARD_TIMEOUT:
      rebaseTime();
      return MAC_STATE_SOT_TX;
    case MSG_TYPE_CARRIER_DETECTED:
      return STAY;
  }
  return unexpectedInput();
}

}  // namespace model
