// Position: places every node of the network at random on the configured
// rectangle, once, in its initialisation.
//
// The bounds `min_px`, `min_py`, `max_px`, `max_py` are read as 32-bit
// integers (a real is truncated towards zero) and written back as read, so
// that the parameters hold the rectangle used; a value outside that range
// ends the run with the kit's error naming the parameter.
//
// Contract: it runs (stage 0) before any module of any node is initialised,
// and when it returns every Node submodule of the top-level module holds its
// final coordinates in its parameters `px` and `py` (doubles) and shows them
// in its display string.  Nodes are placed in creation order; a candidate is
// drawn as x then y, each uniform on the module's stream 0, and is accepted
// when no other node is closer than the current minimum distance (a distance
// exactly equal to it is accepted).  Nodes not placed yet still sit at the
// origin and take part in the check.
//
// Every 20 consecutive rejections of one node lower the minimum distance by
// 5, for that node and all later ones; when it falls to FAIL_MIN_DIST or
// below the run ends with the assertion "FAIL_MIN_DIST < MINIMUM_DISTANCE".
// After the last node one newline goes to standard output.  A stop request
// (kit::Simulation::checkStopRequest) ends the placement before the next
// candidate is drawn.
#ifndef ZORVIN_MODEL_POSITION_H_
#define ZORVIN_MODEL_POSITION_H_

#include <cstdint>

#include "kit/Message.h"
#include "kit/Module.h"
#include "kit/Rng.h"
#include "model/Occupancy.h"

namespace model {

class Position : public kit::SimpleModule {
 public:
  static constexpr int32_t START_MINIMUM_DISTANCE = 50;
  static constexpr int32_t FAIL_MIN_DIST = 25;
  static constexpr int RETRY_LIMIT = 20;
  static constexpr int32_t RELAXATION_STEP = 5;

  Position() = default;

  void initialize() override;
  void finish() override;
  void handleMessage(kit::Message* msg) override;

  // The minimum distance in force after the placement.
  int32_t minimumDistance() const { return minDistance; }

 private:
  // Draws candidates for node i until one keeps the minimum distance from
  // every other node, lowering the minimum distance after every RETRY_LIMIT
  // rejections in a row.
  Occupancy::Point drawFreePoint(const Occupancy& occupancy, uint32_t i, kit::Rng& rng);

  int32_t min_px = 0;
  int32_t min_py = 0;
  int32_t max_px = 0;
  int32_t max_py = 0;
  // The minimum distance between nodes now in force, in coordinate units:
  // lowered step by step while the placement goes on, never raised.
  int32_t minDistance = START_MINIMUM_DISTANCE;
};

}  // namespace model

#endif  // ZORVIN_MODEL_POSITION_H_
