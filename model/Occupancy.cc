/*
 * Answers the placement's nearness checks from two indexes built over one grid whose cells are
 * `reach` wide. Placed nodes are threaded into per-cell lists through head_ and next_. Initial
 * points are collapsed once, in the constructor, into distinct points bucketed by cell. tooClose()
 * searches the placed lists first, then the waiting buckets, and place() pushes a node onto its
 * cell's list.
 */
#include "model/Occupancy.h"

#include <algorithm>
#include <cmath>

namespace model {

namespace {

bool isNaN(const Occupancy::Point& p) { return std::isnan(p.first) || std::isnan(p.second); }

}  // namespace

Occupancy::Occupancy(const CellGrid::Bounds& rectangle, double reach, const std::vector<Point>& initial)
    : grid_(rectangle, reach, 4 * initial.size() + 16),
      head_(grid_.numCells(), NONE),
      next_(initial.size(), NONE),
      placed_(initial.size()) {
  std::vector<uint32_t> order;
  for (uint32_t i = 0; i < initial.size(); i++) {
    // A NaN pair breaks the strict ordering std::sort needs, and a NaN distance is never below
    // `distance` anyway.
    if (!isNaN(initial[i])) order.push_back(i);
  }
  // Equal points side by side (-0 and 0 are equal, and give equal distances).
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return initial[a] < initial[b]; });
  for (uint32_t i : order) {
    if (waiting_.empty() || waiting_.back().at != initial[i]) waiting_.push_back({initial[i], i});
    // std::sort is not stable, so equal points arrive in any node order: for nodes 0 and 2 at
    // (0,0) and 1 at (5,5), the (0,0) entry ends with last = 2 either way.
    waiting_.back().last = std::max(waiting_.back().last, i);
  }
  waitingCells_ = std::make_unique<CellBuckets>(
      grid_, waiting_.size(), [&](size_t k) { return waiting_[k].at.first; },
      [&](size_t k) { return waiting_[k].at.second; });
}

bool Occupancy::tooClose(uint32_t i, double x, double y, double distance) const {
  auto closer = [&](const Point& at) {
    double dx = x - at.first;
    double dy = y - at.second;
    // Strictly less: a candidate exactly `distance` away is not too close.
    return std::sqrt(dx * dx + dy * dy) < distance;
  };
  bool found = false;
  grid_.forEachNearRow(x, y, [&](size_t first, size_t last) {
    for (size_t c = first; c <= last && !found; c++) {
      // Only nodes already placed, all before i, are in these lists; i is placed after its check.
      for (uint32_t k = head_[c]; k != NONE && !found; k = next_[k]) found = closer(placed_[k]);
    }
  });
  if (found) return true;
  waitingCells_->forEachNear(x, y, [&](size_t k) {
    // Skips points where only i or earlier nodes waited: with last = 2, node 2 passes but node 1
    // is too close.
    if (!found && waiting_[k].last > i) found = closer(waiting_[k].at);
  });
  return found;
}

void Occupancy::place(uint32_t i, double x, double y) {
  placed_[i] = {x, y};
  const size_t c = grid_.cellOf(x, y);
  // Pushed at the front, so head_ holds the node placed last in the cell.
  next_[i] = head_[c];
  head_[c] = i;
}

}  // namespace model
