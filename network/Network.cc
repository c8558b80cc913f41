#include "network/Network.h"

#include <charconv>
#include <cstdio>
#include <new>
#include <vector>

#include "kit/Error.h"
#include "kit/MemoryBudget.h"
#include "kit/ModuleType.h"
#include "kit/SharedText.h"
#include "network/DesignValue.h"
#include "network/SubmoduleSetup.h"

namespace network {

namespace {

// A lower bound of what one node costs once built and initialised: its
// modules with their gates and parameters, and its share of the network's
// tables (3.2 kB measured on sparse networks of 1,000 to 50,000 nodes;
// denser ones hold more neighbours).
constexpr uint64_t kBytesPerNode = 3072;

// Names a constant probability outside 0 to 1 with the bound it acts as
// (see the header); the value itself is left as given.
void warnOfNoProbability(kit::Param& p) {
  if (!p.isConstantNumber()) return;
  const double v = p.doubleValue();
  if (v >= 0 && v <= 1) return;
  // The value exactly (shortest text that reads back): 1.0000001 is not 1.
  char given[32];
  *std::to_chars(given, given + sizeof given - 1, v).ptr = '\0';
  std::fprintf(stderr, "zorvinsim: warning: %s=%s: a probability is from 0 to 1; the model reads it as %d\n",
               p.fullPath().c_str(), given, v > 1 ? 1 : 0);
  std::fflush(stderr);
}

}  // namespace

void Network::doBuildInside() {
  setSharedBackgroundDisplayString(kit::sharedText("b=1078,826"));

  kit::Module* pos = setUpSubmodule(kit::ModuleType::get("Position"), "pos", this, "p=24,38;i=block/network2_vs");
  kit::Module* observer =
      setUpSubmodule(kit::ModuleType::get("Observer"), "observer", this, "p=60,38;i=abstract/person_vs");

  const int n = par("numNodes").intValue();
  if (n < 0) throw kit::RuntimeError::format("Negative module vector size %s[%d]", "node", n);
  // The count built, so that the run record shows it: 10.5 builds 10 nodes.
  par("numNodes") = n;
  kit::checkFitsInMemory(par("numNodes").fullPath(), n, kBytesPerNode, "nodes");
  warnOfNoProbability(par("pError"));

  // The node the build is at, for the report when memory runs out: a
  // network too large for the machine is named with its size instead of
  // ending in a bare allocation failure.  `nodes` lives inside the try, so
  // its storage is already freed when the report is formatted.
  int at = 0;
  try {
    std::vector<kit::Module*> nodes;
    if (n > 0) {
      const kit::ModuleType* nodeType = kit::ModuleType::get("Node");
      nodes.reserve(n);
      for (at = 0; at < n; at++) {
        nodes.push_back(setUpSubmodule(nodeType, "node", this, n, at, "p=50,100,ring,50,50;i=misc/node_vs",
                                       [this](kit::Module* node) {
                                         node->par("numGen") = 1;
                                         node->par("px") = 0;
                                         node->par("py") = 0;
                                         node->par("npriobits") = 5;
                                         node->par("actTimeDG") = 0;
                                         node->par("pCarrierError") = par("pError");
                                         takeDesignValue(node->par("numGen"), SOURCES);
                                         takeDesignValue(node->par("npriobits"), PRIORITY_BITS);
                                         takeDesignValue(node->par("actTimeDG"), ACTIVATION_TIME);
                                       }));
      }
    }

    pos->buildInside();
    observer->buildInside();
    for (at = 0; at < n; at++) nodes[at]->buildInside();
  } catch (const std::bad_alloc&) {
    throw kit::RuntimeError::format("Out of memory while building node[%d] of numNodes = %d", at, n);
  }
}

}  // namespace network
