// TournamentNet: a small test network around the MAC and the Radio.
//
// Every node holds a "mac", a "radio" and an "air".  The MAC and the Radio
// are either the real modules or recorders that log what they receive (so a
// module can be driven alone); the air is always a test medium that logs
// what its radio puts on the medium and delivers a copy to the air of every
// linked node after a fixed delay, handing arrivals to its radio with send()
// as the real medium does.  An "observer" (the real Observer) is present
// unless switched off.  One Mersenne Twister stream serves every module.
//
// The destructor deletes the network; it records how many messages were
// left undisposed and whether the number of live messages came back to what
// it was before the network was built, so a test can check that every
// message was deleted exactly once.
#ifndef ZORVIN_TESTS_MODEL_TOURNAMENTNET_HELPER_H_
#define ZORVIN_TESTS_MODEL_TOURNAMENTNET_HELPER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kit/EventObserver.h"
#include "kit/Message.h"
#include "kit/Module.h"
#include "kit/Rng.h"
#include "kit/RunLimits.h"
#include "kit/Simulation.h"
#include "model/MAC.h"
#include "model/Observer.h"
#include "model/Radio.h"

namespace modeltest {

// One message a recorder or the test medium saw.
struct Seen {
  double time;
  int kind;
  int priority;
  std::string name;
};

// Stands in for a MAC or a Radio: logs and deletes every message it gets.
class Recorder : public kit::SimpleModule {
 public:
  void handleMessage(kit::Message* msg) override;
  std::vector<Seen> seen;
  // Kinds only, in arrival order.
  std::vector<int> kinds() const;
};

// The test medium of one node.
class TestAir : public kit::SimpleModule {
 public:
  void handleMessage(kit::Message* msg) override;
  // What the node's own radio put on the medium.
  std::vector<Seen> sent;
  std::vector<kit::Module*> links;  // airs of the linked nodes
  double delay = 1e-6;
  int count(int kind) const;
};

struct NetOptions {
  int numNodes = 1;
  // Undirected links by node index; empty with `fullyConnected` links all.
  std::vector<std::pair<int, int>> links;
  bool fullyConnected = true;
  bool realMac = true;
  bool realRadio = true;
  bool withObserver = true;
  int npriobits = 5;
  // A constant epsilon, or (when set) the random expression
  // uniform(-0.00001, 0.00001) drawn at every read.
  double epsilon = 0;
  bool randomEpsilon = false;
  uint32_t seed = 1;
  double propagationDelay = 1e-6;
};

class TournamentNet {
 public:
  // Builds the network; initialises it unless `initialize` is false.
  explicit TournamentNet(const NetOptions& options, bool initialize = true);
  ~TournamentNet();
  TournamentNet(const TournamentNet&) = delete;
  TournamentNet& operator=(const TournamentNet&) = delete;

  void initialize();
  // Executes every event up to and including time t.
  void runUntil(double t);
  // Executes events until `done` holds (checked before each event) or the
  // next event lies after `limit`; returns whether `done` held.
  bool runUntil(const std::function<bool()>& done, double limit);
  // Executes the next event; false when there is none.
  bool step();

  // Inputs scheduled from outside the model.
  // A data message from the node's Stream (kind 19, length 128).
  kit::Message* queueData(int node, int priority, double at, const char* name = "MSG_STREAM_DATA_MSG");
  // An indication of `kind` to the MAC, as if from its radio.
  void toMac(int node, int kind, double at);
  // A message to the radio, on from_mac or (as if from the medium) from_air.
  void toRadioFromMac(int node, kit::Message* msg, double at);
  void toRadioFromMac(int node, int kind, double at);
  void toRadioFromAir(int node, int kind, double at, int priority = 0);

  model::MAC& mac(int i);
  model::Radio& radio(int i);
  Recorder& fakeRadio(int i);
  Recorder& fakeMac(int i);
  TestAir& air(int i);
  model::Observer& observer();
  kit::Module* node(int i) { return nodes_[i]; }
  kit::Rng& rng() { return *rng_; }
  // The time of the last event handled (0 before the first): the kit's
  // clock already reads the time of the next one.
  double now() const { return lastEvent_.time; }

  // Tear-down results, valid after destroy().
  void destroy();
  int undisposed() const { return undisposed_; }
  long liveMessagesAfter() const { return liveAfter_; }
  long liveMessagesBefore() const { return liveBefore_; }

 private:
  struct LastEventTime : kit::EventObserver {
    LastEventTime() : kit::EventObserver(false) {}
    void beforeEvent(kit::Message*) override { time = kit::simulation.simTime(); }
    double time = 0;
  };
  void run(kit::RunLimits limits);

  LastEventTime lastEvent_;
  std::vector<kit::Module*> nodes_;
  kit::Module* observer_ = nullptr;
  kit::Rng* rng_ = nullptr;
  bool destroyed_ = false;
  int undisposed_ = 0;
  long liveBefore_ = 0;
  long liveAfter_ = 0;
};

// Destroys the network and expects every message to have been deleted
// exactly once: nothing undisposed, as many live messages as before.
void expectCleanTearDown(TournamentNet& net);

// Expects `act` to end the run with the model assertion of `condition` in
// `source` ("User error: ASSERT: condition <condition> false, <source> line").
void expectAssertion(const std::function<void()>& act, const std::string& condition, const std::string& source);

}  // namespace modeltest

#endif  // ZORVIN_TESTS_MODEL_TOURNAMENTNET_HELPER_H_
