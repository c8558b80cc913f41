/*
 * Builds one shared table per system module of the network's nodes: their Air and MAC submodules,
 * positions and input routes, plus a grid whose cells are as wide as the hearing range. One-hop
 * and two-hop neighbour lists are stored end to end in shared arrays, each node holding an offset
 * and a count into them. A small hash set of node positions (mark, clearMarks) tells whether a
 * node was already seen. removeUser frees the build-time structures when the last user leaves and
 * keeps the lists.
 */
#include "model/Neighbourhood.h"

#include <algorithm>
#include <cmath>

#include "kit/Simulation.h"
#include "model/Air.h"
#include "model/Constants.h"
#include "model/MAC.h"

namespace model {

namespace {

Neighbourhood*& instance() {
  static Neighbourhood* table = nullptr;
  return table;
}

}  // namespace

// A different sysModule deletes the previous table, so references returned by earlier calls no
// longer hold.
Neighbourhood& Neighbourhood::of(kit::Module* sysModule) {
  Neighbourhood*& t = instance();
  if (t == nullptr || t->sysModule_ != sysModule) {
    drop();
    t = new Neighbourhood();
    t->build(sysModule);
  }
  return *t;
}

void Neighbourhood::drop() {
  delete instance();
  instance() = nullptr;
}

void Neighbourhood::build(kit::Module* sysModule) {
  sysModule_ = sysModule;
  CellGrid::Bounds bounds;
  for (kit::SubmoduleIterator it(sysModule); !it.end(); it++) {
    kit::Module* m = it();
    if (m->className() != NODE_CLASS_NAME) continue;
    // Cleared as soon as a node's index differs from its place in iteration order.
    if (m->index() != static_cast<int>(nodes_.size())) indexIsPosition_ = false;
    nodes_.push_back({m, dynamic_cast<Air*>(m->submodule("air")), dynamic_cast<MAC*>(m->submodule("mac")),
                      m->par("px").doubleValue(), m->par("py").doubleValue(), m->index()});
    routes_.emplace_back(m->gate("in"));
    bounds.include(nodes_.back().x, nodes_.back().y);
  }
  oneHopAt_.resize(nodes_.size());
  twoHopAt_.resize(nodes_.size());
  // The cells are as wide as the hearing range, in coordinate units.
  grid_ =
      std::make_unique<CellGrid>(bounds, Air::POSITION_UNITS_PER_METRE * Air::hearingRange(), 4 * nodes_.size() + 16);
  cells_ = std::make_unique<CellBuckets>(
      *grid_, nodes_.size(), [&](size_t i) { return nodes_[i].x; }, [&](size_t i) { return nodes_[i].y; });
  near_.resize(cells_->size());
  for (size_t slot = 0; slot < near_.size(); ++slot) {
    const Node& n = nodes_[cells_->pointAt(slot)];
    near_[slot] = {n.x, n.y};
  }
}

// A node whose index matches its place is found directly; otherwise a table indexed by module id
// is built on first need, with UINT32_MAX for modules that are not nodes.
uint32_t Neighbourhood::positionOf(const kit::Module* node) {
  const int index = node->index();
  if (index >= 0 && static_cast<size_t>(index) < nodes_.size() && nodes_[static_cast<size_t>(index)].module == node) {
    return static_cast<uint32_t>(index);
  }
  if (positionOfId_.empty()) {
    positionOfId_.assign(static_cast<size_t>(kit::simulation.lastModuleId()) + 1, UINT32_MAX);
    for (uint32_t k = 0; k < nodes_.size(); ++k) positionOfId_[static_cast<size_t>(nodes_[k].module->id())] = k;
  }
  return positionOfId_[static_cast<size_t>(node->id())];
}

// Euclidean distance in coordinate units, converted to metres: dx 3, dy 4 gives 5 units.
double Neighbourhood::metres(double xj, double yj, double xk, double yk) {
  const double dx = xj - xk;
  const double dy = yj - yk;
  return std::sqrt(dx * dx + dy * dy) / Air::POSITION_UNITS_PER_METRE;
}

// Each call appends, so the stored offset is the array length before it; distances run parallel to
// the list.
void Neighbourhood::setOneHop(uint32_t k, const std::vector<uint32_t>& list, const std::vector<double>& distances) {
  oneHopAt_[k] = {static_cast<uint32_t>(oneHop_.size()), static_cast<uint32_t>(list.size())};
  oneHop_.insert(oneHop_.end(), list.begin(), list.end());
  oneHopDistance_.insert(oneHopDistance_.end(), distances.begin(), distances.end());
}

// Needs setOneHop done first, since the reservation is sized from the one-hop array.
void Neighbourhood::setTwoHop(uint32_t k, const std::vector<uint32_t>& list) {
  // About twice as many two-hop entries as one-hop ones at any density
  // where lists are long: reserved once, so that the array rarely grows
  // (a growth doubles it, a copy at the end would need both at once).
  if (twoHop_.capacity() == 0) twoHop_.reserve(oneHop_.size() * 9 / 4 + 16);
  twoHopAt_[k] = {static_cast<uint32_t>(twoHop_.size()), static_cast<uint32_t>(list.size())};
  twoHop_.insert(twoHop_.end(), list.begin(), list.end());
}

namespace {
constexpr uint32_t kNoMark = UINT32_MAX;
}  // namespace

// Returns true only when k was not yet marked. The size stays a power of two (64, then doubling)
// so the mask works, and it grows once an insert would fill more than half: at 32 marked in 64
// slots, 66 > 64 doubles it to 128 and re-marks the old entries.
bool Neighbourhood::mark(uint32_t k) {
  if (2 * (marked_ + 1) > marks_.size()) {
    std::vector<uint32_t> old(std::max<size_t>(64, 2 * marks_.size()), kNoMark);
    old.swap(marks_);
    marked_ = 0;
    for (const uint32_t m : old) {
      if (m != kNoMark) mark(m);
    }
  }
  const size_t mask = marks_.size() - 1;
  for (size_t i = (k * size_t{2654435761u}) & mask;; i = (i + 1) & mask) {
    if (marks_[i] == k) return false;
    if (marks_[i] == kNoMark) {
      marks_[i] = k;
      ++marked_;
      return true;
    }
  }
}

// Keeps the capacity for the next list.
void Neighbourhood::clearMarks() {
  std::fill(marks_.begin(), marks_.end(), kNoMark);
  marked_ = 0;
}

// Only the last user's call frees anything.
void Neighbourhood::removeUser() {
  if (--users_ > 0) return;
  cells_.reset();
  grid_.reset();
  std::vector<Coordinates>().swap(near_);
  std::vector<double>().swap(oneHopDistance_);
  std::vector<uint32_t>().swap(marks_);
  // Kept for the whole run: no large slack.
  oneHop_.shrink_to_fit();
  if (twoHop_.capacity() > twoHop_.size() + twoHop_.size() / 4) twoHop_.shrink_to_fit();
}

}  // namespace model
