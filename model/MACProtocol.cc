// The tournament protocol engine of the MAC: a finite-state machine driven
// by the MAC timer's expiries, the Radio's indications and the MAC's own
// inputs (data queued, state entered).  Waits are deadlines counted in ticks
// from refTime; re-basing moves refTime to now at chosen transitions.
//
// Each state is one row of STATES: the wait it arms when entered, the inputs
// it ignores, and one function for everything else it does.  A function
// returns the state to enter next, or STAY; entering a state is done by the
// dispatcher alone (doMACProtocol), which runs the new state's entry action
// within the same event.
//
// Invariant: a state's entry action arms the timer only when it is not
// pending: every transition follows the timer's own expiry or cancels it
// first.
#include <cstdint>
#include <iterator>

#include "kit/Error.h"
#include "kit/Fact.h"
#include "model/Constants.h"
#include "model/MAC.h"
#include "model/ModuleTree.h"
#include "model/Observer.h"

namespace model {

// A tournament trace line: node index and time, a fixed indentation, then
// `format` filled with the remaining arguments.
#define TOURNAMENT_TRACE(level, format, ...)                                                               \
  debugTrace((level), DBG_CAT_MAC, "%2d:[%.5f]\tdoMACProtocol:                                   " format, \
             nodeIndexOf(this), simTime(), __VA_ARGS__)

namespace {

// Waits armed on entering a state, in ticks after refTime.
constexpr unsigned BIT_TICKS = TWO_PULSES_TICKS + TWO_GUARDS_TICKS;          // 208, one priority bit
constexpr unsigned LISTEN_TICKS = LISTEN_GUARD_TICKS + CARRIER_SENSE_TICKS;  // 24

// A set of inputs, one bit per kind (all kinds are below 32).
constexpr uint32_t inputs() { return 0; }
template <class... More>
constexpr uint32_t inputs(int kind, More... more) {
  return (uint32_t{1} << kind) | inputs(more...);
}
constexpr uint32_t CARRIER = inputs(MSG_TYPE_CARRIER_DETECTED);
constexpr uint32_t CARRIER_OR_NONE = inputs(MSG_TYPE_CARRIER_DETECTED, MSG_TYPE_NO_CARRIER);
constexpr uint32_t NO_CARRIER = inputs(MSG_TYPE_NO_CARRIER);

constexpr bool PER_BIT = true;  // the wait grows by BIT_TICKS per bitIndex
constexpr int IN_FUNCTION = 0;  // no timer kind: the function performs the entry action

}  // namespace

// Indexed by the state's value.  The sub-slots of bit i are counted from the
// tournament's reference: 35 + 208 i, 104 + 208 i, 139 + 208 i, 208 + 208 i.
const MAC::StateRow MAC::STATES[] = {
    // function, wait on entry and its timer kind, inputs ignored
    // MAC_STATE_INIT
    {&MAC::inInit, 0, !PER_BIT, IN_FUNCTION, 0},
    // MAC_STATE_LISTEN
    {&MAC::inListen, 0, !PER_BIT, IN_FUNCTION, CARRIER},
    // MAC_STATE_SYNC_WAIT
    {&MAC::inSyncWait, SYNC_SILENCE_TICKS, !PER_BIT, MSG_TYPE_SYNC_TIMEOUT, 0},
    // MAC_STATE_READY
    {&MAC::inReady, IDLE_GUARD_TICKS, !PER_BIT, MSG_TYPE_IDLE_TIMEOUT, NO_CARRIER},
    // MAC_STATE_SOT_SWITCH
    {&MAC::inSotSwitch, IDLE_GUARD_TICKS + TURNAROUND_TICKS, !PER_BIT, MSG_TYPE_GUARD_TIMEOUT, CARRIER},
    // MAC_STATE_SOT_TX
    {&MAC::inSotTx, SOT_TICKS, !PER_BIT, MSG_TYPE_SOT_TIMEOUT, CARRIER},
    // MAC_STATE_SOT_HEARD
    {&MAC::inSotHeard, SOT_TICKS - CARRIER_SENSE_TICKS, !PER_BIT, MSG_TYPE_SOT_TIMEOUT, CARRIER},
    // MAC_STATE_SOT_HEARD_END
    {&MAC::inSotHeardEnd, SOT_TICKS, !PER_BIT, MSG_TYPE_SOT_TIMEOUT, CARRIER_OR_NONE},
    // MAC_STATE_TOURNAMENT
    {&MAC::inTournament, 0, !PER_BIT, IN_FUNCTION, 0},
    // MAC_STATE_SLOT1_WAIT
    {&MAC::inSlot1Wait, SLOT_GUARD_TICKS, PER_BIT, MSG_TYPE_SUBSLOT_START, CARRIER_OR_NONE},
    // MAC_STATE_SLOT1
    {&MAC::inSlot1, PULSE_TICKS + SLOT_GUARD_TICKS, PER_BIT, MSG_TYPE_SUBSLOT_END, NO_CARRIER},
    // MAC_STATE_SLOT2_WAIT
    {&MAC::inSlot2Wait, PULSE_TICKS + TWO_GUARDS_TICKS, PER_BIT, MSG_TYPE_SUBSLOT_START, CARRIER_OR_NONE},
    // MAC_STATE_SLOT2
    {&MAC::inSlot2, TWO_PULSES_TICKS + TWO_GUARDS_TICKS, PER_BIT, MSG_TYPE_SUBSLOT_END, NO_CARRIER},
    // MAC_STATE_BIT_END
    {&MAC::inBitEnd, 0, !PER_BIT, IN_FUNCTION, 0},
    // MAC_STATE_RESULT
    {&MAC::inResult, 0, !PER_BIT, IN_FUNCTION, 0},
    // MAC_STATE_DATA_PHASE
    {&MAC::inDataPhase, PULSE_TICKS + DATA_PHASE_TICKS, !PER_BIT, MSG_TYPE_DATA_PHASE_END,
     CARRIER_OR_NONE | inputs(MSG_TYPE_DATA_MSG, MSG_TYPE_DATA_END, MSG_TYPE_COLLISION)},
    // MAC_STATE_POST_DATA
    {&MAC::inPostData, LISTEN_TICKS, !PER_BIT, MSG_TYPE_GUARD_TIMEOUT, CARRIER_OR_NONE | inputs(MSG_TYPE_DATA_END)},
    // MAC_STATE_POST_WAIT
    {&MAC::inPostWait, IDLE_GUARD_TICKS + CARRIER_SENSE_TICKS, !PER_BIT, MSG_TYPE_IDLE_TIMEOUT, NO_CARRIER},
    // MAC_STATE_SOT_SWITCH_NEW
    {&MAC::inSotSwitch, TURNAROUND_TICKS + CARRIER_SENSE_TICKS, !PER_BIT, MSG_TYPE_GUARD_TIMEOUT, CARRIER},
};

// A state change runs the new state's entry action at once, in the same
// event, and so on until a state stays: the loop takes the place of the
// engine calling itself with MSG_TYPE_ENTER_STATE after every change.  Each
// pass writes the engine's trace line, with the state and bit index as they
// are when the entry action begins.
void MAC::doMACProtocol(int messageType) {
  static_assert(std::size(STATES) == MAC_STATE_SOT_SWITCH_NEW + 1, "one row per state");
  for (int input = messageType;; input = MSG_TYPE_ENTER_STATE) {
    debugTrace(5, DBG_CAT_MAC, "%2d:[%.5f]\tdoMACProtocol: State=%2d; messageType:%2d (i=%2d)\n", nodeIndexOf(this),
               simTime(), state, input, bitIndex);
    const StateRow& row = STATES[state];
    if (input == MSG_TYPE_ENTER_STATE && row.entryTimerKind != IN_FUNCTION) {
      armTimer(row.entryPerBit ? row.entryTicks + BIT_TICKS * bitIndex : row.entryTicks, row.entryTimerKind);
      return;
    }
    if (input >= 0 && input < 32 && (row.ignored >> input & 1) != 0) return;
    const int next = (this->*row.react)(input);
    if (next == STAY) return;
    state = next;
  }
}

void MAC::startOwnCarrier() {
  startOfTournament = simTime();
  sendToRadio(MSG_TYPE_RADIO_IDLE);
  sendToRadio(MSG_TYPE_CARRIER_START);
}

void MAC::restartClockNow() {
  cancelEvent(&macTimer);
  rebaseTime();
}

// A synchronised node that hears a start of tournament joins it with its
// own carrier at once, even with nothing to send.
int MAC::joinHeardTournament() {
  restartClockNow();
  startOwnCarrier();
  return MAC_STATE_SOT_TX;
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
    kit::reportFact(*this, "queue", macQueue.length(), "taken");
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
      armTimer(LISTEN_TICKS, MSG_TYPE_GUARD_TIMEOUT);
      return STAY;
    case MSG_TYPE_GUARD_TIMEOUT:
      // Without a no-carrier report the state waits for the Radio.
      if (!channelFreeSeen) return STAY;
      rebaseTime();
      tournamentsSinceSync = 0;
      return MAC_STATE_SYNC_WAIT;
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
    case MSG_TYPE_SYNC_TIMEOUT: rebaseTime(); return MAC_STATE_READY;
    case MSG_TYPE_CARRIER_DETECTED:
      restartClockNow();
      startOfTournament = simTime();  // if the carrier lasts long enough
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
    case MSG_TYPE_CARRIER_DETECTED: return joinHeardTournament();
    case MSG_TYPE_DATA_END:
      // The idle timer may still be pending; MAC_STATE_SYNC_WAIT arms its
      // own.
      restartClockNow();
      return MAC_STATE_SYNC_WAIT;
  }
  return unexpectedInput();
}

// MAC_STATE_SOT_SWITCH and MAC_STATE_SOT_SWITCH_NEW: the own carrier has
// begun; after the switching time it is the start-of-tournament carrier.
int MAC::inSotSwitch(int input) {
  if (input != MSG_TYPE_GUARD_TIMEOUT) return unexpectedInput();
  rebaseTime();
  return MAC_STATE_SOT_TX;
}

int MAC::inSotTx(int input) {
  if (input != MSG_TYPE_SOT_TIMEOUT) return unexpectedInput();
  sendToRadio(MSG_TYPE_CARRIER_STOP);
  rebaseTime();  // the tournament's reference
  return MAC_STATE_TOURNAMENT;
}

int MAC::inSotHeard(int input) {
  switch (input) {
    case MSG_TYPE_SOT_TIMEOUT: return MAC_STATE_SOT_HEARD_END;  // refTime kept: 14 ticks more
    case MSG_TYPE_NO_CARRIER:
      // Too short for a start of tournament.
      restartClockNow();
      return MAC_STATE_SYNC_WAIT;
  }
  return unexpectedInput();
}

int MAC::inSotHeardEnd(int input) {
  if (input != MSG_TYPE_SOT_TIMEOUT) return unexpectedInput();
  rebaseTime();  // the tournament's reference
  return MAC_STATE_TOURNAMENT;
}

int MAC::inTournament(int input) {
  if (input != MSG_TYPE_ENTER_STATE) return unexpectedInput();
  beginTournament();
  observer->startTournament();
  if (listen) {
    kit::reportFact(*this, "tournament", tournamentNumber, kit::FactField::at(startOfTournament), npriobits, "listen");
  } else {
    kit::reportFact(*this, "tournament", tournamentNumber, kit::FactField::at(startOfTournament), npriobits, prio);
  }
  return MAC_STATE_SLOT1_WAIT;  // refTime kept for all bits
}

int MAC::inSlot1Wait(int input) {
  if (input != MSG_TYPE_SUBSLOT_START) return unexpectedInput();
  heardSlot2 = false;
  heardSlot1 = false;
  sendToRadio(contendsWithDominantBit() ? MSG_TYPE_CARRIER_START : MSG_TYPE_RCV_CARRIER);
  return MAC_STATE_SLOT1;
}

int MAC::inSlot1(int input) {
  switch (input) {
    case MSG_TYPE_SUBSLOT_END:
      sendToRadio(contendsWithDominantBit() ? MSG_TYPE_CARRIER_STOP : MSG_TYPE_RADIO_IDLE);
      return MAC_STATE_SLOT2_WAIT;
    case MSG_TYPE_CARRIER_DETECTED:
      heardSlot1 = true;
      TOURNAMENT_TRACE(6, "W=%2d; hDBit1\n", winner);
      return STAY;
  }
  return unexpectedInput();
}

int MAC::inSlot2Wait(int input) {
  if (input != MSG_TYPE_SUBSLOT_START) return unexpectedInput();
  // A dominant bit heard in sub-slot 1 is repeated for the nodes two hops
  // from its sender.
  sendToRadio(heardSlot1 ? MSG_TYPE_CARRIER_START : MSG_TYPE_RCV_CARRIER);
  return MAC_STATE_SLOT2;
}

int MAC::inSlot2(int input) {
  switch (input) {
    case MSG_TYPE_SUBSLOT_END: {
      sendToRadio(heardSlot1 ? MSG_TYPE_CARRIER_STOP : MSG_TYPE_RADIO_IDLE);
      heardDominantBit = heardSlot1 || heardSlot2;
      const bool bitIsOne = currentBitIsOne();
      const bool contended = winner;                               // as it was through both sub-slots
      if (winner && heardDominantBit && bitIsOne) winner = false;  // lost to a dominant bit
      TOURNAMENT_TRACE(6, "W=%2d; hDBit=%2d; PRIO=%d; PRIO(i)=%d\n", winner, heardDominantBit, prio, bitIsOne ? 1 : 0);
      reportBit(contended, contended && !bitIsOne);
      return MAC_STATE_BIT_END;
    }
    case MSG_TYPE_CARRIER_DETECTED: heardSlot2 = true; return STAY;
  }
  return unexpectedInput();
}

// What the node did and heard in the two sub-slots of the bit just ended,
// and where that leaves it: `contended` tells whether it still contended
// during the bit.  A radio that sends hears nothing, so a node that sent in
// a sub-slot cannot have heard in it.
void MAC::reportBit(bool contended, bool sentDominant) const {
  if (!kit::recordingFacts()) return;
  const char* slot1 = sentDominant ? "dominant" : heardSlot1 ? "heard" : "quiet";
  const char* slot2 = heardSlot1 ? "repeat" : heardSlot2 ? "heard" : "quiet";
  const char* outcome = winner ? "winning" : contended ? "lost" : "out";
  kit::reportFact(*this, "bit", bitIndex, slot1, slot2, outcome);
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
      kit::reportFact(*this, "queue", macQueue.length(), "returned");
    }
    return MAC_STATE_DATA_PHASE;  // refTime kept
  }
  if (input == MSG_TYPE_SUBSLOT_END) {
    sendDataToRadio(sendMsg);
    sendMsg = nullptr;  // the Radio owns it now
    observer->reportTransmission();
    kit::reportFact(*this, "win", tournamentNumber);
    return MAC_STATE_DATA_PHASE;  // refTime kept
  }
  return STAY;
}

int MAC::inDataPhase(int input) {
  switch (input) {
    case MSG_TYPE_DATA_PHASE_END:
      rebaseTime();
      sendToRadio(MSG_TYPE_RCV_CARRIER);
      return MAC_STATE_POST_DATA;
    case MSG_TYPE_TX_END: sendMsg = nullptr; return STAY;
  }
  return unexpectedInput();
}

int MAC::inPostData(int input) {
  if (input != MSG_TYPE_GUARD_TIMEOUT) return unexpectedInput();
  rebaseTime();
  tournamentsSinceSync += 1;
  observer->endTournament();
  return tournamentsSinceSync < TOURNAMENTS_PER_SYNC ? MAC_STATE_POST_WAIT : MAC_STATE_INIT;
}

int MAC::inPostWait(int input) {
  switch (input) {
    case MSG_TYPE_IDLE_TIMEOUT: rebaseTime(); return MAC_STATE_READY;
    case MSG_TYPE_CARRIER_DETECTED: return joinHeardTournament();
  }
  return unexpectedInput();
}

}  // namespace model
