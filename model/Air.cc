#include "model/Air.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <vector>

#include "kit/Error.h"
#include "kit/ModuleOutput.h"
#include "kit/Rng.h"
#include "kit/Simulation.h"
#include "kit/Watch.h"
#include "model/Constants.h"
#include "model/MAC.h"
#include "model/Observer.h"

namespace model {

namespace {

constexpr int NO_PRIO = 0xFFFF;

// The nodes of the network whose Airs are in their first stage, with the
// coordinates that placement gave them.  Every Air compares its node with
// every other node, so the table is built once, by the first Air, instead of
// walking the module tree and its parameters once per Air.  Nothing moves a
// node after placement, which runs before any Air.  The table lives only
// while the first stage lasts: it is dropped by every Air's second stage and
// by every Air's destruction, so no later network can see it.
struct NodeEntry {
  kit::Module* module;
  double x;
  double y;
};

struct NodeTable {
  const kit::Module* sysModule = nullptr;
  std::vector<NodeEntry> nodes;
};

NodeTable& nodeTable() {
  static NodeTable table;
  return table;
}

void dropNodeTable() {
  NodeTable& t = nodeTable();
  t.sysModule = nullptr;
  std::vector<NodeEntry>().swap(t.nodes);
}

const std::vector<NodeEntry>& nodesOf(kit::Module* sysModule) {
  NodeTable& t = nodeTable();
  if (t.sysModule != sysModule) {
    t.nodes.clear();
    for (kit::SubmoduleIterator it(sysModule); !it.end(); it++) {
      kit::Module* m = it();
      if (m->className() != NODE_CLASS_NAME) continue;
      t.nodes.push_back({m, m->par("px").doubleValue(), m->par("py").doubleValue()});
    }
    t.sysModule = sysModule;
  }
  return t.nodes;
}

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

IdMarks& idMarks() {
  static IdMarks marks;
  return marks;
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
  ZASSERT(node != nullptr && node->className() == NODE_CLASS_NAME, "dynamic_cast<Node *>(ourNode) != NULL", "Air");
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

  kit::Module* sysModule = ourNode->parentModule();
  while (sysModule != nullptr && sysModule->parentModule() != nullptr) sysModule = sysModule->parentModule();
  ZASSERT(sysModule != nullptr, "sysModule != NULL", "Air");

  kit::mout << "\nneighbours(" << ourNode->index() << ") => {\n";

  // A coordinate difference beyond the range (plus a margin that absorbs
  // any rounding) decides the pair without the distance: it is no neighbour.
  const double farApart = 10.0 * range + 1;
  for (const NodeEntry& m : nodesOf(sysModule)) {
    if (m.module == ourNode) continue;
    const double dx = px - m.x;
    const double dy = py - m.y;
    if (std::fabs(dx) >= farApart || std::fabs(dy) >= farApart) continue;
    const double d = std::sqrt(dx * dx + dy * dy) / 10;
    if (range > d) {
      kit::mout << "\t\t" << m.module->index() << "\t(d=" << d << ")\n";
      neighbours.push_back({m.module->id(), d});
    }
  }

  const int numNodes = sysModule->par("numNodes");
  kit::mout << "} " << ourNode->index() << " :: ";
  if (static_cast<int>(neighbours.size()) == numNodes - 1) {
    kit::mout << "CONECTED WITH ALL OTHER NODES;\n";
  } else {
    kit::mout << "*NOT* CONECTED WITH ALL OTHER NODES;\n";
  }

  observer = dynamic_cast<Observer*>(kit::simulation.moduleByPath("observer"));
  ZASSERT(observer != nullptr, "observer != NULL", "Air");
}

void Air::initializeTwoHopNeighbours() {
  dropNodeTable();
  if (neighbours.empty()) return;

  kit::mout << "\nTwo hop neighbours(" << ourNode->index() << ") => {\n";

  // Membership of both lists is kept beside the lists, as marks by module
  // id; the entries are collected in discovery order and reversed at the
  // end, which gives the latest-found-first order without inserting at the
  // front.
  IdMarks& listed = idMarks();
  listed.clear(kit::simulation.lastModuleId());
  for (const Neighbour& n : neighbours) listed.mark(n.id);
  auto addTwoHop = [&](int id, double d2) {
    if (!listed.mark(id)) return false;
    twoHopNeighbours.push_back({id, std::trunc(d2)});
    return true;
  };

  const int ourId = ourNode->id();
  for (const Neighbour& n : neighbours) {
    kit::Module* nm = kit::simulation.module(n.id);
    Air* neighbourAir = nm != nullptr ? dynamic_cast<Air*>(nm->submodule("air")) : nullptr;
    ZASSERT(neighbourAir != nullptr, "neighbourAir!=NULL", "Air");
    for (const Neighbour& e : neighbourAir->neighbours) {
      if (e.id == ourId) continue;
      const double d2 = n.dist + e.dist;
      if (addTwoHop(e.id, d2)) {
        kit::mout << "\t\t" << kit::simulation.module(e.id)->index() << "\t(d=" << d2 << ")\n";
      }
    }
  }
  std::reverse(twoHopNeighbours.begin(), twoHopNeighbours.end());

  kit::mout << "} \n";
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

    kit::Module* nm = kit::simulation.module(n.id);
    Air* neighbourAir = dynamic_cast<Air*>(nm->submodule("air"));
    ZASSERT(neighbourAir != nullptr, "neighbourAir!=NULL", "Air");
    const bool excused = hasOtherContender(neighbourAir->neighbours, p, ourNode->id()) ||
                         hasOtherContender(neighbourAir->twoHopNeighbours, p, n.id);
    if (!excused) {
      // Plain standard output, kept in order with the module output stream.
      kit::mout.flush();
      std::printf("\n%d: Prio verification failed for neighbour %d (Prio=%d < %d)\n", ourNode->index(), nm->index(), p,
                  msgPrio);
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
