// Set-up cost of a large study: a 10,000-node ZorvinNet with about ten
// neighbours per node is built, placed and initialised (both stages of every
// Air, every MAC's first command and timer).  Target: under 5 s in all.
//
// Prints the wall-clock time of each phase, the mean numbers of one-hop and
// two-hop neighbours, and the peak resident memory, whole and per node (the
// network's own memory: no event has run yet).
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "kit/Environment.h"
#include "kit/ModuleOutput.h"
#include "kit/ModuleType.h"
#include "kit/OutputManager.h"
#include "kit/Param.h"
#include "kit/Rng.h"
#include "kit/Simulation.h"
#include "model/Air.h"
#include "network/Registration.h"
#include "network/ZorvinNet.h"
#include "tests/kit/InMemoryOutputManager_helper.h"

namespace {

// Usage: setup_bench [nodes] (default 10,000).
int kNodes = 10000;
// Side of the square (0.1 m units): 10,000 nodes with a hearing range of
// 200 units give about ten neighbours per node, border effects included;
// other sizes keep that density.
int kSide = 10700;

class BenchEnvironment : public kit::Environment {
 public:
  void readParam(kit::Param& p) override {
    const std::string path = p.fullPath();
    if (path == "ZorvinNet.numNodes") {
      p = static_cast<long>(kNodes);
    } else if (path == "ZorvinNet.pError") {
      p = 0.01;
    } else if (path == "ZorvinNet.pos.max_px" || path == "ZorvinNet.pos.max_py") {
      p = static_cast<long>(kSide);
    } else {
      p.setInput(false);
    }
  }
};

// The neighbourhood reports are formatted as in a run, then dropped.
class CountingSink : public kit::ModuleOutputSink {
 public:
  void write(const char*, std::streamsize n) override { bytes += n; }
  long bytes = 0;
};

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    kNodes = std::atoi(argv[1]);
    kSide = static_cast<int>(10700 * std::sqrt(kNodes / 10000.0));
  }
  network::registerAll();
  BenchEnvironment env;
  testsupport::InMemoryOutputManager results;
  CountingSink sink;
  kit::simulation.setEnvironment(&env);
  kit::simulation.setVectorManager(&results);
  kit::simulation.setScalarManager(&results);
  kit::mout.setSink(&sink);
  std::vector<std::unique_ptr<kit::Rng>> rngs;
  rngs.push_back(std::make_unique<kit::MersenneTwister>(1));
  kit::simulation.setRngs(std::move(rngs));

  auto start = std::chrono::steady_clock::now();
  kit::simulation.setupNetwork(kit::NetworkType::find(network::ZorvinNet::NAME));
  double built = secondsSince(start);
  auto initStart = std::chrono::steady_clock::now();
  kit::simulation.startRun();
  kit::simulation.callInitialize();
  double initialised = secondsSince(initStart);
  double total = secondsSince(start);

  long oneHop = 0, twoHop = 0;
  kit::Module* top = kit::simulation.systemModule();
  for (kit::Module* node : top->submodules()) {
    auto* air = dynamic_cast<model::Air*>(node->submodule("air"));
    if (air == nullptr) continue;
    oneHop += static_cast<long>(air->oneHopList().size());
    twoHop += static_cast<long>(air->twoHopList().size());
  }

  rusage beforeDeletion{};
  getrusage(RUSAGE_SELF, &beforeDeletion);
  auto deleteStart = std::chrono::steady_clock::now();
  kit::simulation.deleteNetwork();
  double deleted = secondsSince(deleteStart);

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double cpu =
      usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
  std::printf("setup: %d nodes on 0..%d (both axes)\n", kNodes, kSide);
  std::printf("  mean neighbours: %.2f one-hop, %.2f two-hop\n", static_cast<double>(oneHop) / kNodes,
              static_cast<double>(twoHop) / kNodes);
  std::printf("  build %.3f s, placement and initialisation %.3f s, total %.3f s", built, initialised, total);
  if (kNodes == 10000) std::printf(" (target < 5 s): %s", total < 5.0 ? "ok" : "TOO SLOW");
  std::printf("\n");
  std::printf("  process CPU time %.3f s (all phases, deletion included); report text %ld bytes\n", cpu, sink.bytes);
  std::printf("  network deleted in %.3f s; peak RSS %.1f MiB = %.2f KiB/node (before the deletion %.2f KiB/node)\n",
              deleted, usage.ru_maxrss / 1024.0, static_cast<double>(usage.ru_maxrss) / kNodes,
              static_cast<double>(beforeDeletion.ru_maxrss) / kNodes);
  kit::mout.setSink(nullptr);
  return 0;
}
