// Radio: a node's transceiver, between its MAC and its Air.
//
// It turns the MAC's commands (idle, receive data, sense carrier, carrier
// start/stop, a data message) into what goes on the medium, models the
// switching delays (a fixed turnaround between receiving and transmitting,
// a random carrier-sensing delay, the air time of data), and turns what
// arrives from the medium into notifications for the MAC: carrier detected,
// no carrier, a received data message, end of data, collision, end of the
// own transmission.  Collisions are also reported to the Observer.
//
// Contract: every message received is consumed here (only copies go on);
// every message sent belongs to its receiver.  Anything unexpected from the
// MAC, or from the Air while receiving, ends the run with an assertion.
//
// Reception key: the sender of a message from the medium is always the
// node's own Air (it passes copies on with send()), so `transmitters` holds
// at most one id and means "a reception is in progress".
#ifndef ZORVIN_MODEL_RADIO_H_
#define ZORVIN_MODEL_RADIO_H_

#include <vector>

#include "kit/Gate.h"
#include "kit/Message.h"
#include "kit/Module.h"
#include "kit/Route.h"
#include "kit/SimTime.h"

namespace model {

class Observer;

class Radio : public kit::SimpleModule {
 public:
  enum RadioState : int {
    RADIO_STATE_IDLE = 0,
    RADIO_STATE_RX_MODE = 1,
    RADIO_STATE_RX = 2,
    RADIO_STATE_TX_MODE = 3,
    RADIO_STATE_TX = 4,
  };
  enum ReceiveMode : int {
    RCV_MODE_CARRIER = 0,
    RCV_MODE_DATA = 1,
  };

  // Carrier-sensing delay: triangular distribution, in seconds.
  static constexpr double SENSE_DELAY_MIN = 0.000128;
  static constexpr double SENSE_DELAY_MODE = 0.000155;
  static constexpr double SENSE_DELAY_MAX = 0.00048;
  // Air time per unit of length (plus 4 units of framing).
  static constexpr double AIR_TIME_PER_UNIT = 0.000032;

  Radio() = default;
  ~Radio() override;

  void initialize() override;
  void handleMessage(kit::Message* msg) override;
  void finish() override;

  // Read-only views for diagnostics and tests.
  int currentState() const { return state; }
  const std::vector<int>& currentTransmitters() const { return transmitters; }

 private:
  void handleFromAir(kit::Message* msg);
  // A data message from the medium while receiving: passed up, sensed as a
  // carrier, or a collision with the reception in progress.
  void receiveData(kit::Message* msg, int sender);
  void handleFromMac(kit::Message* msg);
  void handleTimer(kit::Message* msg);
  bool isReceiving() const { return state == RADIO_STATE_RX_MODE || state == RADIO_STATE_RX; }
  void sendToAir(kit::Message* msg);
  void sendToMac(int kind);
  kit::Message* newAirMessage(int kind) const;
  void scheduleRadioTimer(int kind, kit::SimTime delay);
  kit::SimTime senseDelay();
  void addTransmitter(int id);
  void removeTransmitter(int id);

  int state = RADIO_STATE_RX_MODE;
  std::vector<int> transmitters;
  int receiveMode = RCV_MODE_CARRIER;
  kit::Message* radioTimer = nullptr;
  kit::Message* toMacMsg = nullptr;
  kit::Route toMac;
  kit::Route toAir;
  kit::Gate* fromAirGate = nullptr;
  kit::Gate* fromMacGate = nullptr;
  Observer* observer = nullptr;
};

}  // namespace model

#endif  // ZORVIN_MODEL_RADIO_H_
