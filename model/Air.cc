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
#include "kit/Fact.h"
#include "kit/ModuleOutput.h"
#include "kit/Rng.h"
#include "kit/Simulation.h"
#include "kit/Watch.h"
#include "model/CellGrid.h"
#include "model/Constants.h"
#include "model/KeptTexts.h"
#include "model/MAC.h"
#include "model/ModuleTree.h"
#include "model/Neighbourhood.h"
#include "model/Observer.h"

namespace model {

namespace {

constexpr int NO_PRIO = 0xFFFF;

// Writes one line of a neighbourhood report, "\t\t<index>\t(d=<d>)\n",
// exactly as mout's operator<< would, in a single write: a report has
// millions of them.  The number conversions of the standard library give
// printf's "%.*g" (which is what the stream does for a double) and decimal
// integers; a stream whose format flags or locale differ from the default
// takes the stream's own formatting.  A disabled stream formats nothing.
void writeNeighbourLine(int index, double d) {
  std::ostream& out = kit::mout;
  if (!out) return;
  const std::ios_base::fmtflags custom = std::ios_base::floatfield | std::ios_base::showpoint | std::ios_base::showpos |
                                         std::ios_base::uppercase | std::ios_base::basefield;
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

// A deleted Air may be part of the table: no later network may see it.
Air::~Air() { Neighbourhood::drop(); }

int Air::hearingRange() {
  int i = 1;
  double level;
  do {
    level =
        TX_POWER - (10 * PATH_LOSS_EXPONENT * std::log10(i / REFERENCE_DISTANCE) + REFERENCE_LOSS) + TX_GAIN + RX_GAIN;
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
    uint32_t k;  // position in the table
    double d;
  };
  static std::vector<InRange> inRange;  // scratch, one Air at a time
  inRange.clear();
  hood = &Neighbourhood::of(sysModule);
  hood->addUser();
  self = hood->positionOf(ourNode);
  // distance(self, k) from the coordinates the search hands over.
  const double selfX = hood->node(self).x;
  const double selfY = hood->node(self).y;
  hood->forEachNear(px, py, [&](uint32_t k, double x, double y) {
    if (k == self) return;
    const double d = Neighbourhood::metres(selfX, selfY, x, y);  // the range is in metres
    if (range > d) inRange.push_back({k, d});
  });
  std::sort(inRange.begin(), inRange.end(), [](const InRange& a, const InRange& b) { return a.k < b.k; });
  static std::vector<uint32_t> list;
  static std::vector<double> distances;
  list.clear();
  distances.clear();
  for (const InRange& n : inRange) {
    writeNeighbourLine(hood->indexOf(n.k), n.d);
    kit::reportFact(*this, "neighbour", hood->indexOf(n.k), "onehop");
    list.push_back(n.k);
    distances.push_back(n.d);
  }
  hood->setOneHop(self, list, distances);

  const int numNodes = sysModule->par("numNodes").intValue();
  kit::mout << "} " << ourNode->index() << " :: ";
  if (static_cast<int>(list.size()) == numNodes - 1) {
    kit::mout << kept::CONNECTED_WITH_ALL;
  } else {
    kit::mout << kept::NOT_CONNECTED_WITH_ALL;
  }

  observer = Observer::find("Air");
}

void Air::initializeTwoHopNeighbours() {
  if (hood == nullptr) hood = &Neighbourhood::of(topModuleOf(ourNode));
  const std::span<const uint32_t> ours = hood->oneHop(self);
  if (!ours.empty()) {
    kit::mout << "\nTwo hop neighbours(" << ourNode->index() << ") => {\n";

    // Membership of both lists is kept beside the lists, as marks by
    // position; the entries are collected in discovery order and reversed
    // at the end, which gives the latest-found-first order without
    // inserting at the front.
    hood->clearMarks();
    for (const uint32_t k : ours) hood->mark(k);
    static std::vector<uint32_t> found;  // scratch, one Air at a time
    found.clear();
    // The distances are those the lists were made with: each Air measured
    // from its own node (Neighbourhood::distance), kept beside the lists.
    const std::span<const double> toOurs = hood->oneHopDistances(self);
    for (size_t i = 0; i < ours.size(); ++i) {
      const uint32_t j = ours[i];
      ZASSERT(hood->node(j).air != nullptr, "neighbourAir!=NULL", "Air");
      const double toNeighbour = toOurs[i];
      const std::span<const uint32_t> theirs = hood->oneHop(j);
      const std::span<const double> toTheirs = hood->oneHopDistances(j);
      for (size_t e = 0; e < theirs.size(); ++e) {
        const uint32_t k = theirs[e];
        if (k == self) continue;
        const double d2 = toNeighbour + toTheirs[e];
        if (hood->mark(k)) {
          found.push_back(k);
          writeNeighbourLine(hood->indexOf(k), d2);
          kit::reportFact(*this, "neighbour", hood->indexOf(k), "twohop");
        }
      }
    }
    std::reverse(found.begin(), found.end());
    hood->setTwoHop(self, found);

    kit::mout << "} \n";
  }
  hood->removeUser();
}

std::vector<Air::Neighbour> Air::oneHopList() const {
  std::vector<Neighbour> list;
  if (hood == nullptr) return list;
  for (const uint32_t k : hood->oneHop(self)) list.push_back({hood->node(k).module->id(), hood->distance(self, k)});
  return list;
}

std::vector<int> Air::twoHopList() const {
  std::vector<int> list;
  if (hood == nullptr) return list;
  for (const uint32_t k : hood->twoHop(self)) list.push_back(hood->node(k).module->id());
  return list;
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
    if (!verifyPriorities(hood->oneHop(self), msg->priority(), "onehop")) observer->reportPrioritizationError();
    if (!verifyPriorities(hood->twoHop(self), msg->priority(), "twohop")) observer->reportPrioritizationError();
  }
  delete msg;
}

void Air::propagate(kit::Message* msg) {
  const bool carrierOn = msg->kind() == MSG_TYPE_CARRIER_ON;
  reportOnMedium(msg->kind());
  for (const uint32_t k : hood->oneHop(self)) {
    if (carrierOn && pError > 0) {
      carrierCounter++;
      double u = rng(0)->doubleRand();
      if (pError > u) {
        carrierErrorCounter++;
        kit::reportFact(*this, "lost", hood->indexOf(k));
        continue;  // carrier error: this neighbour gets no copy
      }
    }
    sendDirect(msg->dup(), alfa->doubleValue(), hood->routeInto(k));
  }
}

void Air::reportOnMedium(int kind) const {
  if (!kit::recordingFacts()) return;
  const char* what = kind == MSG_TYPE_CARRIER_ON    ? "carrier-on"
                     : kind == MSG_TYPE_CARRIER_OFF ? "carrier-off"
                     : kind == MSG_TYPE_DATA_MSG    ? "data"
                     : kind == MSG_TYPE_TX_END      ? "data-end"
                                                    : nullptr;
  // The radio puts nothing else on the medium.
  if (what != nullptr) kit::reportFact(*this, "medium", what);
}

bool Air::verifyPriorities(std::span<const uint32_t> list, int msgPrio, const char* listName) {
  for (const uint32_t k : list) {
    const int p = macOf(k)->getPrio();
    if (p == NO_PRIO || p >= msgPrio) continue;

    const Neighbourhood::Node& neighbour = hood->node(k);
    ZASSERT(neighbour.air != nullptr, "neighbourAir!=NULL", "Air");
    const bool excused = hasOtherContender(hood->oneHop(k), p, self) || hasOtherContender(hood->twoHop(k), p, k);
    if (!excused) {
      // Plain standard output, kept in order with the module output stream.
      kit::mout.flush();
      std::printf("\n%d: Prio verification failed for neighbour %d (Prio=%d < %d)\n", ourNode->index(), neighbour.index,
                  p, msgPrio);
      std::fflush(stdout);
      kit::reportFact(*this, "prioerror", neighbour.index, listName, p, msgPrio);
      return false;
    }
  }
  return true;
}

// Whether some candidate m of `list` held a priority that beat n's own p,
// which explains why n did not win although it outranked the message sent.
bool Air::hasOtherContender(std::span<const uint32_t> list, int p, uint32_t skip) const {
  for (const uint32_t m : list) {
    if (m == skip) continue;
    const int q = macOf(m)->getPrio();
    if (q != NO_PRIO && q < p) return true;
  }
  return false;
}

MAC* Air::macOf(uint32_t k) const {
  MAC* mac = hood->node(k).mac;
  ZASSERT(mac != nullptr, "neighbourMAC!=NULL", "Air");
  return mac;
}

}  // namespace model
