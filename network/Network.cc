#include "network/Network.h"

#include <vector>

#include "kit/Error.h"
#include "kit/ModuleType.h"
#include "network/SubmoduleSetup.h"

namespace network {

void Network::doBuildInside() {
  setBackgroundDisplayString("b=1078,826", true);

  kit::Module* pos = setUpSubmodule(kit::ModuleType::get("Position"), "pos", this, "p=24,38;i=block/network2_vs");
  kit::Module* observer =
      setUpSubmodule(kit::ModuleType::get("Observer"), "observer", this, "p=60,38;i=abstract/person_vs");

  const int n = par("numNodes");
  if (n < 0) throw kit::RuntimeError::format("Negative module vector size %s[%d]", "node", n);

  std::vector<kit::Module*> nodes;
  if (n > 0) {
    const kit::ModuleType* nodeType = kit::ModuleType::get("Node");
    nodes.reserve(n);
    for (int i = 0; i < n; i++) {
      nodes.push_back(
          setUpSubmodule(nodeType, "node", this, n, i, "p=50,100,ring,50,50;i=misc/node_vs", [this](kit::Module* node) {
            node->par("numGen") = 1;
            node->par("px") = 0;
            node->par("py") = 0;
            node->par("npriobits") = 5;
            node->par("actTimeDG") = 0;
            node->par("pCarrierError") = par("pError");
          }));
    }
  }

  pos->buildInside();
  observer->buildInside();
  for (kit::Module* node : nodes) node->buildInside();
}

}  // namespace network
