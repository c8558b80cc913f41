#include "model/Position.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "kit/Distributions.h"
#include "kit/Error.h"
#include "kit/ModuleOutput.h"
#include "kit/Param.h"
#include "kit/Simulation.h"
#include "model/Constants.h"
#include "model/KeptTexts.h"
#include "model/ModuleTree.h"
#include "model/Occupancy.h"

namespace model {

namespace {

// A node to place, and the parameters that receive its coordinates.
struct PlacedNode {
  kit::Module* module;
  kit::Param* px;
  kit::Param* py;
};

}  // namespace

void Position::initialize() {
  // Checked reads: a bound beyond 32 bits is refused, naming the parameter,
  // instead of being wrapped into another rectangle.
  min_px = par("min_px").intValue();
  min_py = par("min_py").intValue();
  max_px = par("max_px").intValue();
  max_py = par("max_py").intValue();
  // The bounds as placed on, so that the run record shows them: 400.5
  // places on 400, and a study that asked for 400.5 is told so.
  par("min_px") = min_px;
  par("min_py") = min_py;
  par("max_px") = max_px;
  par("max_py") = max_py;
  minDistance = START_MINIMUM_DISTANCE;

  kit::Module* sysModule = topModuleOf(parentModule());
  ZASSERT(sysModule != nullptr, "sysModule != NULL", "Position");

  // Creation order is node number order.  Each node starts where the build
  // put it: a candidate is checked against the nodes not placed yet there.
  std::vector<PlacedNode> nodes;
  std::vector<Occupancy::Point> initial;
  for (kit::SubmoduleIterator it(sysModule); !it.end(); it++) {
    kit::Module* m = it();
    if (m->className() != NODE_CLASS_NAME) continue;
    kit::Param& px = m->par("px");
    kit::Param& py = m->par("py");
    nodes.push_back({m, &px, &py});
    initial.emplace_back(px.doubleValue(), py.doubleValue());
  }
  // Candidates fall in the rectangle of the bounds, whichever way round
  // they are given; the minimum distance never grows beyond its start.
  CellGrid::Bounds rectangle;
  rectangle.include(min_px, min_py);
  rectangle.include(max_px, max_py);
  Occupancy occupancy(rectangle, START_MINIMUM_DISTANCE, initial);
  // The occupancy keeps what it needs of the initial points.
  std::vector<Occupancy::Point>().swap(initial);

  kit::Rng& rng = *this->rng(0);
  for (uint32_t i = 0; i < nodes.size(); i++) {
    const auto [x, y] = drawFreePoint(occupancy, i, rng);
    occupancy.place(i, x, y);
    PlacedNode& n = nodes[i];
    *n.px = x;
    *n.py = y;
    n.module->setDisplayString(kit::strprintf("p=%f,%f;i=misc/node_vs", x, y), true);
  }

  // Plain standard output, after whatever the module output stream holds.
  kit::mout.flush();
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

Occupancy::Point Position::drawFreePoint(const Occupancy& occupancy, uint32_t i, kit::Rng& rng) {
  int tries = 0;
  for (;;) {
    // One module places every node: on a large crowded network this loop
    // alone runs for seconds, longer than a stop request may wait.
    kit::Simulation::checkStopRequest();
    const double x = kit::uniform(rng, min_px, max_px);
    const double y = kit::uniform(rng, min_py, max_py);
    // The same decision as a check against every other node, so the same
    // draws follow.
    if (!occupancy.tooClose(i, x, y, minDistance)) return {x, y};
    if (++tries == RETRY_LIMIT) {
      tries = 0;
      minDistance -= RELAXATION_STEP;
      ZASSERT(FAIL_MIN_DIST < minDistance, kept::PLACEMENT_FAILED, "Position");
    }
  }
}

void Position::finish() {}

void Position::handleMessage(kit::Message*) {}

}  // namespace model
