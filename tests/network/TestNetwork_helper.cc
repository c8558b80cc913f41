/*
 * Implements the ZorvinNet test fixture. ScriptedRng serves its scripted fractions first and then
 * a seed-1 Mersenne Twister, counting every draw either way. ParamEnvironment answers each
 * parameter read from maps keyed by full path. SetUp attaches the environment, the in-memory
 * result managers, the captured module output and a seed-1 stream, and TearDown detaches them. A
 * test sets inputs with configure(), scriptPlacement() or useSeed() before build(), and calls
 * initialize() before runUntil().
 */
#include "tests/network/TestNetwork_helper.h"

#include <memory>

#include "kit/EventObserver.h"
#include "kit/ModuleType.h"
#include "kit/Simulation.h"
#include "network/Registration.h"
#include "network/ZorvinNet.h"

namespace testnet {

// A scripted fraction is scaled by 2^32 (for example, 0.5 gives 2147483648). drawn_ counts
// fallback draws as well, so a test sees the total number of draws however many came from the
// script.
uint32_t ScriptedRng::intRand() {
  drawn_++;
  if (next_ < script_.size()) return static_cast<uint32_t>(script_[next_++] * 4294967296.0);
  return fallback_.intRand();
}

// Shares next_ with intRand(), so the script is used up in call order whichever of the two methods
// is called.
double ScriptedRng::doubleRand() {
  drawn_++;
  if (next_ < script_.size()) return script_[next_++];
  return fallback_.doubleRand();
}

// An unknown path clears the input flag and leaves the parameter's value as it is. The flag picks
// long or double assignment. Longs are held as doubles, which is exact only up to 2^53.
void ParamEnvironment::readParam(kit::Param& p) {
  auto it = values_.find(p.fullPath());
  if (it == values_.end()) {
    p.setInput(false);
  } else if (it->second.first) {
    p = static_cast<long>(it->second.second);
  } else {
    p = it->second.second;
  }
}

bool ParamEnvironment::readDesignValue(kit::Param& p) {
  // With no design values set, no parameter is replaced and no lookup is done.
  if (design_.empty()) return false;
  auto it = design_.find(p.fullPath());
  if (it == design_.end()) return false;
  p = it->second;
  return true;
}

void NetworkTest::SetUp() {
  network::registerAll();
  kit::simulation.setEnvironment(&env);
  kit::simulation.setVectorManager(&results);
  kit::simulation.setScalarManager(&results);
  kit::mout.setSink(&mout);
  kit::mout.setEnabled(true);
  // Gives every test a known stream, even one that never chooses a seed.
  useSeed(1);
}

void NetworkTest::TearDown() {
  // The network is deleted while the environment and result managers are still attached, before
  // they are detached.
  kit::simulation.deleteNetwork();
  kit::simulation.setEnvironment(nullptr);
  kit::simulation.setVectorManager(nullptr);
  kit::simulation.setScalarManager(nullptr);
  kit::simulation.setContextModule(nullptr);
  kit::mout.setSink(nullptr);
}

void NetworkTest::configure(int numNodes, double pError, int minX, int minY, int maxX, int maxY) {
  env.setLong("ZorvinNet.numNodes", numNodes);
  env.setDouble("ZorvinNet.pError", pError);
  env.setLong("ZorvinNet.pos.min_px", minX);
  env.setLong("ZorvinNet.pos.min_py", minY);
  env.setLong("ZorvinNet.pos.max_px", maxX);
  env.setLong("ZorvinNet.pos.max_py", maxY);
}

void NetworkTest::scriptPlacement(int numNodes, double pError, const std::vector<std::pair<int, int>>& candidates) {
  configure(numNodes, pError, 0, 0, 1024, 1024);
  std::vector<double> script;
  for (auto [x, y] : candidates) {
    // The rectangle is 0..1024 on both axes, so dividing by 1024 turns each coordinate into the
    // fraction that maps back to it. For example, (36, 27) becomes 0.03515625 and 0.0263671875.
    script.push_back(x / 1024.0);
    script.push_back(y / 1024.0);
  }
  std::vector<std::unique_ptr<kit::Rng>> rngs;
  rngs.push_back(std::make_unique<ScriptedRng>(std::move(script)));
  // The raw pointer is kept before ownership moves into the simulation, so that rng() can still
  // reach the stream afterwards.
  rng_ = rngs[0].get();
  kit::simulation.setRngs(std::move(rngs));
}

void NetworkTest::useSeed(uint32_t seed) {
  std::vector<std::unique_ptr<kit::Rng>> rngs;
  rngs.push_back(std::make_unique<kit::MersenneTwister>(seed));
  rng_ = rngs[0].get();
  kit::simulation.setRngs(std::move(rngs));
}

void NetworkTest::build() { kit::simulation.setupNetwork(kit::NetworkType::find(network::ZorvinNet::NAME)); }

void NetworkTest::initialize() {
  kit::simulation.startRun();
  kit::simulation.callInitialize();
}

namespace {
// Holds only a reference to the callback, so it is valid only while runUntil()'s argument lives.
struct CallbackObserver : kit::EventObserver {
  explicit CallbackObserver(const std::function<void(const kit::Message*)>& f)
      : kit::EventObserver(false), observe(f) {}
  void beforeEvent(kit::Message* msg) override { observe(msg); }
  const std::function<void(const kit::Message*)>& observe;
};
}  // namespace

void NetworkTest::runUntil(kit::SimTime until, const std::function<void(const kit::Message*)>& observe) {
  kit::RunLimits limits;
  limits.horizon = until;
  CallbackObserver observer(observe);
  // An empty observe installs no observer at all.
  kit::simulation.run(limits, observe ? &observer : nullptr);
}

kit::Module* NetworkTest::module(const char* path) { return kit::simulation.moduleByPath(path); }

}  // namespace testnet
