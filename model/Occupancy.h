// Occupancy: the nodes that a placement candidate is checked against,
// without a scan of all nodes.
//
// Nodes are placed one at a time, in node number order.  While node i is
// placed, the other nodes are of two kinds: those before it, at the points
// where they were placed (place()), and those after it, still at their
// initial coordinates.  tooClose(i, x, y, d) tells whether any node other
// than i lies closer than d to (x, y), computing each distance as
// sqrt(dx * dx + dy * dy) from the same coordinates as a scan of every node
// would, so it gives exactly the scan's decision.
//
// Placed nodes sit in cells as wide as `reach`, the largest distance ever
// asked for; nodes not placed yet are kept once per distinct initial point,
// with the highest node number at that point (node i is too close to a
// point only when a node after it still waits there).  A point with a NaN
// coordinate is never closer than any distance and is not kept.
#ifndef ZORVIN_MODEL_OCCUPANCY_H_
#define ZORVIN_MODEL_OCCUPANCY_H_

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "model/CellGrid.h"

namespace model {

class Occupancy {
 public:
  using Point = std::pair<double, double>;

  // `rectangle` is where candidates fall (points outside it still work, in
  // its border cells); `initial` the initial point of every node.
  Occupancy(const CellGrid::Bounds& rectangle, double reach, const std::vector<Point>& initial);

  // `distance` must not exceed `reach`.
  bool tooClose(uint32_t i, double x, double y, double distance) const;
  // Node i now sits at (x, y).  Nodes are placed in node number order.
  void place(uint32_t i, double x, double y);

 private:
  static constexpr uint32_t NONE = UINT32_MAX;
  struct Waiting {
    Point at;
    uint32_t last;  // the highest node number at this point
  };

  CellGrid grid_;
  std::vector<uint32_t> head_;  // per cell: the node placed last in it, or NONE
  std::vector<uint32_t> next_;  // per node: the node placed before it in its cell
  std::vector<Point> placed_;
  std::vector<Waiting> waiting_;
  std::unique_ptr<CellBuckets> waitingCells_;
};

}  // namespace model

#endif  // ZORVIN_MODEL_OCCUPANCY_H_
