// Air: one node's view of the shared wireless medium.
//
// There is no global channel: the medium is the set of all Airs.  Each Air
// learns in its initialisation which nodes hear its node and then, at run
// time, carries what its radio transmits to them.
//
// Initialisation (two stages; the kit completes stage 0 of every module
// before stage 1 of any):
//  - stage 0: the one-hop list `neighbours`, every other Node closer than the
//    hearing range R (from the path-loss rule; R = 20 m), in the order of the
//    network's submodules, and the neighbourhood report on mout;
//  - stage 1: the two-hop list `twoHopNeighbours`, every node reachable in
//    exactly two hops and not in one, without duplicates and never the node
//    itself, the latest found first, and the two-hop report on mout.
//  After initialisation both lists never change; other Airs read them.  The
//  lists, the nodes' coordinates and the routes into every node are kept
//  once for the whole network (model/Neighbourhood.h), nodes named by
//  4-byte positions.
//
// Run time:
//  - a message from the own radio ("from_radio") goes to every one-hop
//    neighbour's Node gate "in" as its own copy, each after a fresh read of
//    `alfa`; a carrier-on copy is withheld with probability `pError` (one
//    draw per neighbour, none when pError <= 0).  A data message is then
//    checked against the priorities held by the one-hop and the two-hop
//    neighbours' MACs; each failed check writes one line to standard output
//    and one report to the Observer.  The message is consumed.
//  - anything else (copies from other nodes, on "in") goes on unchanged to
//    the own radio at once, so the radio sees this Air as the sender.
#ifndef ZORVIN_MODEL_AIR_H_
#define ZORVIN_MODEL_AIR_H_

#include <cstdint>
#include <span>
#include <vector>

#include "kit/Gate.h"
#include "kit/Message.h"
#include "kit/Module.h"
#include "kit/Param.h"
#include "kit/Route.h"

namespace model {

class MAC;
class Neighbourhood;
class Observer;

class Air : public kit::SimpleModule {
 public:
  // A one-hop neighbour, for diagnostics and tests: the module id of its
  // Node and the distance to it in metres.
  struct Neighbour {
    int id;
    double dist;
  };

  // Path-loss rule: reception level at whole distance i (metres) is
  // P - (10 n log10(i / d0) + L0) + G1 + G2, received while above THRESHOLD.
  static constexpr double TX_POWER = 0;
  static constexpr double PATH_LOSS_EXPONENT = 2.5;
  static constexpr double REFERENCE_DISTANCE = 1.0;
  static constexpr double REFERENCE_LOSS = 40.04599702;
  static constexpr double TX_GAIN = 0;
  static constexpr double RX_GAIN = 40;
  static constexpr double THRESHOLD = -32;
  // Node coordinates are in tenths of a metre, while the path-loss rule and
  // the distances of the neighbour lists are in metres.
  static constexpr double POSITION_UNITS_PER_METRE = 10;

  Air() = default;
  ~Air() override;

  void initialize(int stage) override;
  int numInitStages() const override { return 2; }
  void finish() override;
  void handleMessage(kit::Message* msg) override;

  // The first whole distance whose level is at or below the threshold, plus
  // one; a node hears another when R > distance.
  static int hearingRange();

  // Copies made on each call; empty before the initialisation.
  std::vector<Neighbour> oneHopList() const;
  // The module ids of the two-hop neighbours' Nodes.
  std::vector<int> twoHopList() const;
  long carrierCount() const { return carrierCounter; }
  long carrierErrorCount() const { return carrierErrorCounter; }

 private:
  kit::Module* checkedNode();
  void initializeNeighbours();
  void initializeTwoHopNeighbours();
  void propagate(kit::Message* msg);
  // Reports what the own radio puts on the medium (a fact for a recorder).
  void reportOnMedium(int kind) const;
  // `listName` names the list in the report of a failure ("onehop",
  // "twohop").
  bool verifyPriorities(std::span<const uint32_t> list, int msgPrio, const char* listName);
  bool hasOtherContender(std::span<const uint32_t> list, int p, uint32_t skip) const;
  // The MAC of the node at position k; asserts that it has one.
  MAC* macOf(uint32_t k) const;

  kit::Module* ourNode = nullptr;
  kit::Param* alfa = nullptr;
  double pError = 0;
  Observer* observer = nullptr;
  long carrierCounter = 0;
  long carrierErrorCounter = 0;
  // The network's table and the own node's position in it.
  Neighbourhood* hood = nullptr;
  uint32_t self = 0;

  // Resolved once, on first use at run time: the gate from the own radio
  // and the route to it.
  kit::Gate* fromRadioGate = nullptr;
  kit::Route toRadio;
};

}  // namespace model

#endif  // ZORVIN_MODEL_AIR_H_
