#include "model/Air.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ios>
#include <locale>
#include <memory>
#include <ostream>
#include <vector>

#include "kit/Error.h"
#include "kit/ModuleOutput.h"
#include "kit/Rng.h"
#include "kit/Simulation.h"
#include "kit/Watch.h"
#include "model/CellGrid.h"
#include "model/Constants.h"
#include "model/KeptTexts.h"
#include "model/MAC.h"
#include "model/ModuleTree.h"
#include "model/Observer.h"

namespace model {

namespace {

constexpr int NO_PRIO = 0xFFFF;

// A set of module ids: marking is O(1) and clearing costs nothing but a new
// generation number, so one instance serves every Air in turn.
class IdMarks {
 public:
  void clear(int maxId) {
    if (static_cast<int>(generationOf_.size()) <= maxId) generationOf_.resize(static_cast<size_t>(maxId) + 1, 0);
    if (++generation_ == 0) {  // wrapped: forget every old mark
      std::fill(generationOf_.begin(), generationOf_.end(), 0);
      generation_ = 1;
    }
  }
  // Marks id; false when it was marked already.
  bool mark(int id) {
    uint32_t& g = generationOf_[static_cast<size_t>(id)];
    if (g == generation_) return false;
    g = generation_;
    return true;
  }

 private:
  std::vector<uint32_t> generationOf_;
  uint32_t generation_ = 0;
};

// The nodes of the network, with the coordinates that placement gave them,
// bucketed by cells of the hearing range: an Air compares its node only with
// the nodes of the nine cells around it, which hold every node it can hear.
// The table is built once, by the first Air, instead of walking the module
// tree and its parameters once per Air; the second stage finds the Air and
// the index of a node by its module id in it, without a look-up by name.
// Nothing moves a node after placement, which runs before any Air, and no
// module is created or deleted while the network initialises.  The table
// lives while the Airs initialise: every Air's first stage counts itself as
// a user, every Air's second stage counts itself out and the last one drops
// it; every Air's destruction drops it too, so no later network can see it.
struct NodeEntry {
  kit::Module* module;
  Air* air;  // nullptr when the node has none
  double x;
  double y;
  int index;  // the node's, kept here to spare a visit to each module
};

struct NodeTable {
  static constexpr uint32_t NONE = UINT32_MAX;
  const kit::Module* sysModule = nullptr;
  std::vector<NodeEntry> nodes;  // in creation order
  std::vector<uint32_t> positionOfId;
  std::unique_ptr<CellGrid> grid;
  std::unique_ptr<CellBuckets> cells;
  IdMarks listed;  // scratch of the second stage, one Air at a time
  int users = 0;

  const NodeEntry& byId(int id) const { return nodes[positionOfId[static_cast<size_t>(id)]]; }
};

NodeTable& nodeTable() {
  static NodeTable table;
  return table;
}

void dropNodeTable() {
  NodeTable& t = nodeTable();
  t.sysModule = nullptr;
  t.users = 0;
  t.cells.reset();
  t.grid.reset();
  std::vector<NodeEntry>().swap(t.nodes);
  std::vector<uint32_t>().swap(t.positionOfId);
  t.listed = IdMarks();
}

NodeTable& nodesOf(kit::Module* sysModule) {
  NodeTable& t = nodeTable();
  if (t.sysModule != sysModule) {
    dropNodeTable();
    CellGrid::Bounds bounds;
    t.positionOfId.assign(static_cast<size_t>(kit::simulation.lastModuleId()) + 1, NodeTable::NONE);
    for (kit::SubmoduleIterator it(sysModule); !it.end(); it++) {
      kit::Module* m = it();
      if (m->className() != NODE_CLASS_NAME) continue;
      t.positionOfId[static_cast<size_t>(m->id())] = static_cast<uint32_t>(t.nodes.size());
      t.nodes.push_back({m, dynamic_cast<Air*>(m->submodule("air")), m->par("px").doubleValue(),
                         m->par("py").doubleValue(), m->index()});
      bounds.include(t.nodes.back().x, t.nodes.back().y);
    }
    // The cells are as wide as the hearing range, in coordinate units.
    t.grid = std::make_unique<CellGrid>(bounds, Air::POSITION_UNITS_PER_METRE * Air::hearingRange(),
                                        4 * t.nodes.size() + 16);
    t.cells = std::make_unique<CellBuckets>(
        *t.grid, t.nodes.size(), [&](size_t i) { return t.nodes[i].x; }, [&](size_t i) { return t.nodes[i].y; });
    t.sysModule = sysModule;
  }
  return t;
}

// Writes one line of a neighbourhood report, "\t\t<index>\t(d=<d>)\n",
// exactly as mout's operator<< would, in a single write: a report has
// millions of them.  The number conversions of the standard library give
// printf's "%.*g" (which is what the stream does for a double) and decimal
// integers; a stream whose format flags or locale differ from the default
// takes the stream's own formatting.  A disabled stream formats nothing.
void writeNeighbourLine(int index, double d) {
  std::ostream& out = kit::mout;
  if (!out) return;
  const std::ios_base::fmtflags custom = std::ios_base::floatfield | std::ios_base::showpoint |
                                         std::ios_base::showpos | std::ios_base::uppercase | std::ios_base::basefield;
  if ((out.flags() & custom) != std::ios_base::dec || out.getloc() != std::locale::classic()) {
    out << "\t\t" << index << "\t(d=" << d << ")\n";
    return;
  }
  char line[96] = "\t\t";
  char* const end = line + sizeof line;
  char* p = std::to_chars(line + 2, end, index).ptr;
  std::memcpy(p, "\t(d=", 4);
  p = std::to_chars(p + 4, end, d, std::chars_format::general, static_cast<int>(out.precision())).ptr;
  *p++ = ')';
  *p++ = '\n';
  out.write(line, p - line);
}

}  // namespace

Air::~Air() { dropNodeTable(); }

int Air::hearingRange() {
  int i = 1;
  double level;
  do {
    level = TX_POWER - (10 * PATH_LOSS_EXPONENT * std::log10(i / REFERENCE_DISTANCE) + REFERENCE_LOSS) + TX_GAIN +
            RX_GAIN;
    i++;
  } while (level > THRESHOLD);
  return i;
}

kit::Module* Air::checkedNode() {
  kit::Module* node = parentModule();
  ZASSERT(node != nullptr && node->className() == NODE_CLASS_NAME, kept::AIR_PARENT_IS_NODE, "Air");
  return node;
}

void Air::initialize(int stage) {
  ourNode = checkedNode();
  if (stage == 0) {
    initializeNeighbours();
  } else if (stage == 1) {
    initializeTwoHopNeighbours();
  }
}

void Air::initializeNeighbours() {
  alfa = &par("alfa");
  pError = par("pError").doubleValue();
  kit::mout << "pError=" << pError;

  carrierCounter = 0;
  carrierErrorCounter = 0;
  kit::watch(this, "carrierCounter", carrierCounter);
  kit::watch(this, "carrierErrorCounter", carrierErrorCounter);

  const int range = hearingRange();
  const double px = ourNode->par("px").doubleValue();
  const double py = ourNode->par("py").doubleValue();

  kit::Module* sysModule = topModuleOf(ourNode->parentModule());
  ZASSERT(sysModule != nullptr, "sysModule != NULL", "Air");

  kit::mout << "\nneighbours(" << ourNode->index() << ") => {\n";

  // The nodes in range, found among those of the nearby cells and then put
  // in creation order, the order of the report.
  struct InRange {
    size_t k;  // position in the node table
    double d;
  };
  std::vector<InRange> inRange;
  NodeTable& table = nodesOf(sysModule);
  table.users++;
  table.cells->forEachNear(px, py, [&](size_t k) {
    const NodeEntry& m = table.nodes[k];
    if (m.module == ourNode) return;
    const double dx = px - m.x;
    const double dy = py - m.y;
    const double d = std::sqrt(dx * dx + dy * dy) / POSITION_UNITS_PER_METRE;  // the range is in metres
    if (range > d) inRange.push_back({k, d});
  });
  std::sort(inRange.begin(), inRange.end(), [](const InRange& a, const InRange& b) { return a.k < b.k; });
  neighbours.reserve(inRange.size());
  for (const InRange& n : inRange) {
    const NodeEntry& m = table.nodes[n.k];
    writeNeighbourLine(m.index, n.d);
    neighbours.push_back({m.module->id(), n.d});
  }

  const int numNodes = sysModule->par("numNodes").intValue();
  kit::mout << "} " << ourNode->index() << " :: ";
  if (static_cast<int>(neighbours.size()) == numNodes - 1) {
    kit::mout << kept::CONNECTED_WITH_ALL;
  } else {
    kit::mout << kept::NOT_CONNECTED_WITH_ALL;
  }

  observer = Observer::find("Air");
}

void Air::initializeTwoHopNeighbours() {
  NodeTable& table = nodesOf(topModuleOf(ourNode));
  if (!neighbours.empty()) {
    kit::mout << "\nTwo hop neighbours(" << ourNode->index() << ") => {\n";

    // Membership of both lists is kept beside the lists, as marks by module
    // id; the entries are collected in discovery order and reversed at the
    // end, which gives the latest-found-first order without inserting at the
    // front.
    IdMarks& listed = table.listed;
    listed.clear(kit::simulation.lastModuleId());
    for (const Neighbour& n : neighbours) listed.mark(n.id);
    auto addTwoHop = [&](int id, double d2) {
      if (!listed.mark(id)) return false;
      twoHopNeighbours.push_back({id, std::trunc(d2)});
      return true;
    };

    const int ourId = ourNode->id();
    for (const Neighbour& n : neighbours) {
      Air* neighbourAir = table.byId(n.id).air;
      ZASSERT(neighbourAir != nullptr, "neighbourAir!=NULL", "Air");
      for (const Neighbour& e : neighbourAir->neighbours) {
        if (e.id == ourId) continue;
        const double d2 = n.dist + e.dist;
        if (addTwoHop(e.id, d2)) {
          writeNeighbourLine(table.byId(e.id).index, d2);
        }
      }
    }
    std::reverse(twoHopNeighbours.begin(), twoHopNeighbours.end());
    twoHopNeighbours.shrink_to_fit();  // kept for the whole run, by every node

    kit::mout << "} \n";
  }
  if (--table.users <= 0) dropNodeTable();
}

void Air::finish() {}

void Air::handleMessage(kit::Message* msg) {
  if (fromRadioGate == nullptr) {
    fromRadioGate = gate("from_radio");
    toRadio = kit::Route(gate("to_radio"));
  }
  if (msg->arrivalGate() != fromRadioGate) {
    // A copy from another node's Air: the same object, no delay, any kind.
    send(msg, toRadio);
    return;
  }

  propagate(msg);
  if (msg->kind() == MSG_TYPE_DATA_MSG) {
    if (!verifyPriorities(neighbours, msg->priority())) observer->reportPrioritizationError();
    if (!verifyPriorities(twoHopNeighbours, msg->priority())) observer->reportPrioritizationError();
  }
  delete msg;
}

void Air::propagate(kit::Message* msg) {
  if (neighbourRoutes.size() != neighbours.size()) {
    neighbourRoutes.clear();
    for (const Neighbour& n : neighbours) neighbourRoutes.emplace_back(kit::simulation.module(n.id)->gate("in"));
  }
  const bool carrierOn = msg->kind() == MSG_TYPE_CARRIER_ON;
  for (size_t i = 0; i < neighbours.size(); i++) {
    if (carrierOn && pError > 0) {
      carrierCounter++;
      double u = rng(0)->doubleRand();
      if (pError > u) {
        carrierErrorCounter++;
        continue;  // carrier error: this neighbour gets no copy
      }
    }
    sendDirect(msg->dup(), alfa->doubleValue(), neighbourRoutes[i]);
  }
}

bool Air::verifyPriorities(const std::vector<Neighbour>& list, int msgPrio) {
  for (const Neighbour& n : list) {
    const int p = macOf(n.id)->getPrio();
    if (p == NO_PRIO || p >= msgPrio) continue;

    kit::Module* neighbourNode = kit::simulation.module(n.id);
    Air* neighbourAir = dynamic_cast<Air*>(neighbourNode->submodule("air"));
    ZASSERT(neighbourAir != nullptr, "neighbourAir!=NULL", "Air");
    const bool excused = hasOtherContender(neighbourAir->neighbours, p, ourNode->id()) ||
                         hasOtherContender(neighbourAir->twoHopNeighbours, p, n.id);
    if (!excused) {
      // Plain standard output, kept in order with the module output stream.
      kit::mout.flush();
      std::printf("\n%d: Prio verification failed for neighbour %d (Prio=%d < %d)\n", ourNode->index(),
                  neighbourNode->index(), p, msgPrio);
      std::fflush(stdout);
      return false;
    }
  }
  return true;
}

// Whether some candidate m of `list` held a priority that beat n's own p,
// which explains why n did not win although it outranked the message sent.
bool Air::hasOtherContender(const std::vector<Neighbour>& list, int p, int skipId) {
  for (const Neighbour& m : list) {
    if (m.id == skipId) continue;
    const int q = macOf(m.id)->getPrio();
    if (q != NO_PRIO && q < p) return true;
  }
  return false;
}

MAC* Air::macOf(int nodeId) {
  kit::Module* node = kit::simulation.module(nodeId);
  MAC* mac = node != nullptr ? dynamic_cast<MAC*>(node->submodule("mac")) : nullptr;
  ZASSERT(mac != nullptr, "neighbourMAC!=NULL", "Air");
  return mac;
}

}  // namespace model
