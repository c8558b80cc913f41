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
  positionOfId_.assign(static_cast<size_t>(kit::simulation.lastModuleId()) + 1, UINT32_MAX);
  for (kit::SubmoduleIterator it(sysModule); !it.end(); it++) {
    kit::Module* m = it();
    if (m->className() != NODE_CLASS_NAME) continue;
    positionOfId_[static_cast<size_t>(m->id())] = static_cast<uint32_t>(nodes_.size());
    if (m->index() != static_cast<int>(nodes_.size())) indexIsPosition_ = false;
    nodes_.push_back({m, dynamic_cast<Air*>(m->submodule("air")), dynamic_cast<MAC*>(m->submodule("mac")),
                      m->par("px").doubleValue(), m->par("py").doubleValue(), m->index()});
    routes_.emplace_back(m->gate("in"));
    bounds.include(nodes_.back().x, nodes_.back().y);
  }
  oneHopAt_.resize(nodes_.size());
  twoHopAt_.resize(nodes_.size());
  // The cells are as wide as the hearing range, in coordinate units.
  grid_ = std::make_unique<CellGrid>(bounds, Air::POSITION_UNITS_PER_METRE * Air::hearingRange(),
                                     4 * nodes_.size() + 16);
  cells_ = std::make_unique<CellBuckets>(
      *grid_, nodes_.size(), [&](size_t i) { return nodes_[i].x; }, [&](size_t i) { return nodes_[i].y; });
}

double Neighbourhood::distance(uint32_t j, uint32_t k) const {
  const double dx = nodes_[j].x - nodes_[k].x;
  const double dy = nodes_[j].y - nodes_[k].y;
  return std::sqrt(dx * dx + dy * dy) / Air::POSITION_UNITS_PER_METRE;
}

void Neighbourhood::setOneHop(uint32_t k, const std::vector<uint32_t>& list, const std::vector<double>& distances) {
  oneHopAt_[k] = {static_cast<uint32_t>(oneHop_.size()), static_cast<uint32_t>(list.size())};
  oneHop_.insert(oneHop_.end(), list.begin(), list.end());
  oneHopDistance_.insert(oneHopDistance_.end(), distances.begin(), distances.end());
}

void Neighbourhood::setTwoHop(uint32_t k, const std::vector<uint32_t>& list) {
  twoHopAt_[k] = {static_cast<uint32_t>(twoHop_.size()), static_cast<uint32_t>(list.size())};
  twoHop_.insert(twoHop_.end(), list.begin(), list.end());
}

namespace {
constexpr uint32_t kNoMark = UINT32_MAX;
}  // namespace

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

void Neighbourhood::clearMarks() {
  std::fill(marks_.begin(), marks_.end(), kNoMark);
  marked_ = 0;
}

void Neighbourhood::removeUser() {
  if (--users_ > 0) return;
  cells_.reset();
  grid_.reset();
  std::vector<double>().swap(oneHopDistance_);
  std::vector<uint32_t>().swap(marks_);
  // Kept for the whole run: no slack.
  oneHop_.shrink_to_fit();
  twoHop_.shrink_to_fit();
}

}  // namespace model
