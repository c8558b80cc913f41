#include "model/Position.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "kit/Distributions.h"
#include "kit/Error.h"
#include "kit/ModuleOutput.h"
#include "kit/Param.h"
#include "kit/Simulation.h"
#include "model/Constants.h"

namespace model {

namespace {

struct PlacedNode {
  kit::Module* module;
  kit::Param* px;
  kit::Param* py;
  // Mirrors of px and py: nothing but the placement writes them while it
  // runs, so the quadratic check can read these instead of the parameters.
  double x;
  double y;
};

}  // namespace

void Position::initialize() {
  // Checked reads: a bound beyond 32 bits is refused, naming the parameter,
  // instead of being wrapped into another rectangle.
  min_px = par("min_px").intValue();
  min_py = par("min_py").intValue();
  max_px = par("max_px").intValue();
  max_py = par("max_py").intValue();
  MINIMUM_DISTANCE = START_MINIMUM_DISTANCE;

  kit::Module* sysModule = parentModule();
  while (sysModule != nullptr && sysModule->parentModule() != nullptr) sysModule = sysModule->parentModule();
  ZASSERT(sysModule != nullptr, "sysModule != NULL", "Position");

  std::vector<PlacedNode> nodes;
  for (kit::SubmoduleIterator it(sysModule); !it.end(); it++) {
    kit::Module* m = it();
    if (m->className() != NODE_CLASS_NAME) continue;
    kit::Param& px = m->par("px");
    kit::Param& py = m->par("py");
    nodes.push_back({m, &px, &py, px.doubleValue(), py.doubleValue()});
  }

  kit::Rng& rng = *this->rng(0);
  for (size_t i = 0; i < nodes.size(); i++) {
    int tries = 0;
    double x, y;
    for (;;) {
      // One module places every node: on a large crowded network this loop
      // alone runs for seconds, longer than a stop request may wait.
      kit::Simulation::checkStopRequest();
      x = kit::uniform(rng, min_px, max_px);
      y = kit::uniform(rng, min_py, max_py);
      bool rejected = false;
      // A coordinate difference beyond the minimum distance (plus a margin
      // that absorbs any rounding) accepts the pair without the distance.
      const double farApart = MINIMUM_DISTANCE + 1;
      for (size_t k = 0; k < nodes.size(); k++) {
        if (k == i) continue;
        double dx = x - nodes[k].x;
        double dy = y - nodes[k].y;
        if (std::fabs(dx) >= farApart || std::fabs(dy) >= farApart) continue;
        if (std::sqrt(dx * dx + dy * dy) < MINIMUM_DISTANCE) {
          rejected = true;
          break;
        }
      }
      if (!rejected) break;
      if (++tries == RETRY_LIMIT) {
        tries = 0;
        MINIMUM_DISTANCE -= RELAXATION_STEP;
        ZASSERT(FAIL_MIN_DIST < MINIMUM_DISTANCE, "FAIL_MIN_DIST < MINIMUM_DISTANCE", "Position");
      }
    }
    PlacedNode& n = nodes[i];
    n.x = x;
    n.y = y;
    *n.px = x;
    *n.py = y;
    n.module->setDisplayString(kit::strprintf("p=%f,%f;i=misc/node_vs", x, y), true);
  }

  // Plain standard output, after whatever the module output stream holds.
  kit::mout.flush();
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void Position::finish() {}

void Position::handleMessage(kit::Message*) {}

}  // namespace model
