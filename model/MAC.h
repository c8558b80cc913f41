// MAC: a node's medium-access module.
//
// It queues the data messages of the node's Streams by priority (at most 10
// accepted from the Streams; a message put back after a lost tournament may
// make it 11), keeps the node's local protocol clock, runs the tournament
// protocol engine doMACProtocol() and commands the node's Radio.
//
// Contract for other modules:
//  - getPrio() is the priority this MAC contended with in its latest
//    tournament, widened without sign extension; 65535 (0xFFFF) means it
//    had no message (listener) or has not entered a tournament since its
//    last synchronisation.  Neighbouring Airs read it during their own
//    events.
//  - Every message sent on "to_radio" belongs to the Radio from then on.
//  - Data messages from "from_dg" and anything from "from_radio" are
//    consumed here; the MAC is the final receiver of received data.
//
// Local clock: every wait is counted in ticks from the reference instant
// refTime; a deadline n ticks after refTime fires at refTime + n ticks plus
// a clock deviation drawn for the remaining wait only, so deviations do not
// accumulate between re-basings.
//
// Ownership: the MAC owns macTimer, the command template, the queued
// messages and sendMsg while set; tear-down deletes each exactly once.
#ifndef ZORVIN_MODEL_MAC_H_
#define ZORVIN_MODEL_MAC_H_

#include <cstdint>

#include "kit/Gate.h"
#include "kit/Message.h"
#include "kit/Module.h"
#include "kit/Param.h"
#include "kit/Queue.h"
#include "kit/Route.h"
#include "kit/SimTime.h"

namespace model {

class Observer;

class MAC : public kit::SimpleModule {
 public:
  // Protocol states of the engine (values shown by traces and the watch).
  enum State : int {
    MAC_STATE_INIT = 0,
    MAC_STATE_LISTEN = 1,
    MAC_STATE_SYNC_WAIT = 2,
    MAC_STATE_READY = 3,
    MAC_STATE_SOT_SWITCH = 4,
    MAC_STATE_SOT_TX = 5,
    MAC_STATE_SOT_HEARD = 6,
    MAC_STATE_SOT_HEARD_END = 7,
    MAC_STATE_TOURNAMENT = 8,
    MAC_STATE_SLOT1_WAIT = 9,
    MAC_STATE_SLOT1 = 10,
    MAC_STATE_SLOT2_WAIT = 11,
    MAC_STATE_SLOT2 = 12,
    MAC_STATE_BIT_END = 13,
    MAC_STATE_RESULT = 14,
    MAC_STATE_DATA_PHASE = 15,
    MAC_STATE_POST_DATA = 16,
    MAC_STATE_POST_WAIT = 17,
    MAC_STATE_SOT_SWITCH_NEW = 18,
  };

  // Most data messages the Streams may have waiting.
  static constexpr int QUEUE_LIMIT = 10;
  // Tournaments after which the node synchronises anew.
  static constexpr int TOURNAMENTS_PER_SYNC = 100;

  MAC();
  ~MAC() override;

  void initialize() override;
  void handleMessage(kit::Message* msg) override;
  void finish() override;

  int getPrio() const { return static_cast<int>(prio); }

  // The protocol engine: `messageType` is the kind of an arriving message,
  // MSG_TYPE_DATA_QUEUED or MSG_TYPE_ENTER_STATE.  A state change runs the
  // new state's entry action within the same call.  An input the current
  // state does not expect ends the run with the assertion "FALSE".
  void doMACProtocol(int messageType);

  // Read-only views for diagnostics and tests.
  int currentState() const { return state; }
  bool isWinner() const { return winner; }
  bool isListener() const { return listen; }
  int tournamentsEntered() const { return tournamentNumber; }
  int tournamentsSinceSynchronisation() const { return tournamentsSinceSync; }
  const kit::Queue& queue() const { return macQueue; }
  kit::SimTime referenceTime() const { return refTime; }

  // Queue order: a's priority minus b's.
  static int compareByPriority(kit::Message* a, kit::Message* b);

 private:
  // A state: its function (its reactions, and its whole entry action when
  // the row arms no timer), the wait it arms on entry (entryTicks after
  // refTime, plus one priority bit per bitIndex when entryPerBit) with the
  // timer kind entryTimerKind (0: none), and the inputs it ignores (one bit
  // per kind).  A function returns the state to enter next, or STAY.
  struct StateRow {
    int (MAC::*react)(int input);
    unsigned entryTicks;
    bool entryPerBit;
    int entryTimerKind;
    uint32_t ignored;
  };
  static constexpr int STAY = -1;
  static const StateRow STATES[];

  int inInit(int input);
  int inListen(int input);
  int inSyncWait(int input);
  int inReady(int input);
  int inSotSwitch(int input);
  int inSotTx(int input);
  int inSotHeard(int input);
  int inSotHeardEnd(int input);
  int inTournament(int input);
  int inSlot1Wait(int input);
  int inSlot1(int input);
  int inSlot2Wait(int input);
  int inSlot2(int input);
  int inBitEnd(int input);
  int inResult(int input);
  int inDataPhase(int input);
  int inPostData(int input);
  int inPostWait(int input);
  int joinHeardTournament();

  void sendToRadio(int kind);
  // The data message itself, not a copy: from now on it is the Radio's.
  void sendDataToRadio(kit::Message* msg);
  void armTimer(unsigned ticks, int kind);
  void setClockTimer(kit::SimTime waitTime, int kind);
  void rebaseTime();
  // Drops the pending timer, if any, and makes now the reference.
  void restartClockNow();
  void nodeBubble(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Begins the node's start-of-tournament carrier (for a waiting message,
  // or to join a tournament heard).
  void startOwnCarrier();
  void reportBit(bool contended, bool sentDominant) const;
  // Takes the queue's head as the message to contend with, or makes the
  // node a listener when the queue is empty.
  void beginTournament();
  // The current bit of prio (bitIndex 0 is the most significant of the
  // npriobits low bits).
  bool currentBitIsOne() const;
  bool contendsWithDominantBit() const { return winner && !currentBitIsOne(); }
  // Ends the run with the assertion "FALSE"; declared to give a state
  // function's result only so that it can be returned.
  int unexpectedInput();

  kit::Param* epsilon = nullptr;
  int npriobits = 0;
  kit::Message macTimer;
  kit::Message* macToRadio = nullptr;
  kit::Route toRadio;
  kit::Gate* fromRadioGate = nullptr;
  kit::Queue macQueue;
  kit::SimTime refTime = 0;
  int state = MAC_STATE_INIT;
  int bitIndex = 0;
  bool winner = false;
  bool listen = false;
  uint16_t prio = 0xFFFF;
  bool heardSlot1 = false;
  bool heardSlot2 = false;
  bool heardDominantBit = false;  // in either sub-slot of the current bit
  kit::Message* sendMsg = nullptr;
  bool channelFreeSeen = false;
  int tournamentsSinceSync = 0;
  int tournamentNumber = 0;
  // When the node's latest start of tournament began: its own carrier, or
  // the carrier it heard while waiting for silence.  Only reported.
  kit::SimTime startOfTournament = 0;
  Observer* observer = nullptr;
};

}  // namespace model

#endif  // ZORVIN_MODEL_MAC_H_
