// Neighbourhood: the nodes of a network and who hears whom, shared by the
// network's Airs.
//
// The first Air to initialise builds it from the Node submodules of the
// top-level module, in creation order: a node's place in that order is its
// position, and lists name nodes by position, 4 bytes an entry.  It holds,
// for each node, the module, its Air and MAC (nullptr when absent), its
// index, the coordinates that placement gave it (nothing moves a node
// later) and the route into its gate "in"; and each node's one-hop and
// two-hop lists, in two flat arrays, which the Airs fill in their first and
// second initialisation stages and read for the rest of the run.
//
// While the network initialises it also holds what only the lists' making
// needs: the nodes bucketed by cells of the hearing range, with their
// coordinates in cell order (a search reads them side by side instead of one
// node entry each), the distance beside every one-hop entry (the two-hop
// search reads a neighbour's list, not the entries of the nodes on it), and
// a scratch set of positions.  Every Air's first stage counts
// itself as a user and its second stage counts itself out; the last one
// frees them.  The whole table lives until an Air of the network is
// deleted (drop()), so no later network can see it.
#ifndef ZORVIN_MODEL_NEIGHBOURHOOD_H_
#define ZORVIN_MODEL_NEIGHBOURHOOD_H_

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "kit/Module.h"
#include "kit/Route.h"
#include "model/CellGrid.h"

namespace model {

class Air;
class MAC;

class Neighbourhood {
 public:
  struct Node {
    kit::Module* module;
    Air* air;
    MAC* mac;
    double x;
    double y;
    int index;
  };

  // The table of the network under `sysModule`, built at the first call.
  static Neighbourhood& of(kit::Module* sysModule);
  static void drop();

  uint32_t size() const { return static_cast<uint32_t>(nodes_.size()); }
  const Node& node(uint32_t k) const { return nodes_[k]; }
  // node(k).index without reading the node's entry when, as usual, every
  // node's index is its position.
  int indexOf(uint32_t k) const { return indexIsPosition_ ? static_cast<int>(k) : nodes_[k].index; }
  // The position of a node module of this network: its index, as usual,
  // or else found in a table by module id made at the first need.
  uint32_t positionOf(const kit::Module* node);
  kit::Route& routeInto(uint32_t k) { return routes_[k]; }
  // Distance from node j to node k in metres (coordinates are in tenths),
  // computed as node j's Air computes it when it looks for its neighbours,
  // so the same double every time.
  double distance(uint32_t j, uint32_t k) const { return metres(nodes_[j].x, nodes_[j].y, nodes_[k].x, nodes_[k].y); }
  // The same from coordinates: distance(j, k) is
  // metres(node(j).x, node(j).y, node(k).x, node(k).y).
  static double metres(double xj, double yj, double xk, double yk);

  std::span<const uint32_t> oneHop(uint32_t k) const { return list(oneHop_, oneHopAt_[k]); }
  std::span<const uint32_t> twoHop(uint32_t k) const { return list(twoHop_, twoHopAt_[k]); }

  // For the initialisation.
  // Calls f(k, x, y) for every node k in the cells around (x, y), a
  // superset of the nodes within the hearing range, with k's coordinates.
  template <class F>
  void forEachNear(double x, double y, F&& f) const {
    cells_->forEachNearSlot(x, y, [&](size_t slot) {
      const Coordinates& c = near_[slot];
      f(cells_->pointAt(slot), c.x, c.y);
    });
  }
  // k's one-hop list and, entry by entry, distance(k, entry).
  void setOneHop(uint32_t k, const std::vector<uint32_t>& list, const std::vector<double>& distances);
  // distance(k, oneHop(k)[i]) at i; until the last user is gone.
  std::span<const double> oneHopDistances(uint32_t k) const {
    return {oneHopDistance_.data() + oneHopAt_[k].first, oneHopAt_[k].count};
  }
  void setTwoHop(uint32_t k, const std::vector<uint32_t>& list);
  // Marks k in the scratch set; false when marked already.  clearMarks()
  // empties it.  A small open-addressing table: one Air marks a few dozen
  // nodes, and a table by position would cost a cache miss per mark in a
  // large network.
  bool mark(uint32_t k);
  void clearMarks();
  void addUser() { ++users_; }
  // The last user frees what only the initialisation needs.
  void removeUser();

 private:
  struct At {
    uint32_t first = 0;
    uint32_t count = 0;
  };
  // A list's place in its flat array: 8 bytes a node for each of the two
  // kinds of list, where a vector of its own would take 24 and a heap
  // block; 4-byte positions cap a network at 2^32 list entries.
  static_assert(sizeof(At) == 8, "a list's place is two 4-byte numbers");
  static std::span<const uint32_t> list(const std::vector<uint32_t>& flat, At at) {
    return {flat.data() + at.first, at.count};
  }
  void build(kit::Module* sysModule);

  const kit::Module* sysModule_ = nullptr;
  std::vector<Node> nodes_;
  std::vector<uint32_t> positionOfId_;  // by module id, only when some index is not the position
  std::vector<kit::Route> routes_;
  std::vector<uint32_t> oneHop_;
  std::vector<At> oneHopAt_;
  std::vector<uint32_t> twoHop_;
  std::vector<At> twoHopAt_;
  // The initialisation's.
  struct Coordinates {
    double x;
    double y;
  };
  std::unique_ptr<CellGrid> grid_;
  std::unique_ptr<CellBuckets> cells_;
  std::vector<Coordinates> near_;       // by slot of cells_
  std::vector<double> oneHopDistance_;  // beside oneHop_
  std::vector<uint32_t> marks_;         // a power of two of slots, kNoMark when free
  size_t marked_ = 0;
  bool indexIsPosition_ = true;
  int users_ = 0;
};

}  // namespace model

#endif  // ZORVIN_MODEL_NEIGHBOURHOOD_H_
