// TestNetwork: a fixture that builds and runs ZorvinNet networks inside a
// test, with input parameters given in code, the run's single random stream
// optionally scripted (so placements are exact), results kept in memory and
// the module output stream captured.
#ifndef ZORVIN_TESTS_NETWORK_TESTNETWORK_HELPER_H_
#define ZORVIN_TESTS_NETWORK_TESTNETWORK_HELPER_H_

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kit/Environment.h"
#include "kit/Message.h"
#include "kit/Module.h"
#include "kit/ModuleOutput.h"
#include "kit/OutputManager.h"
#include "kit/Param.h"
#include "kit/Rng.h"
#include "kit/SimTime.h"
#include "tests/kit/InMemoryOutputManager_helper.h"

namespace testnet {

// Returns the scripted uniform draws first, then those of a Mersenne
// Twister seeded with 1.
class ScriptedRng : public kit::Rng {
 public:
  explicit ScriptedRng(std::vector<double> script) : script_(std::move(script)) {}
  const char* className() const override { return "ScriptedRng"; }
  void seed(uint32_t s) override { fallback_.seed(s); }
  uint32_t intRand() override;
  double doubleRand() override;
  size_t scriptedLeft() const { return script_.size() - next_; }

 private:
  std::vector<double> script_;
  size_t next_ = 0;
  kit::MersenneTwister fallback_{1};
};

// Input parameters by full path; an input without a value keeps its long 0.
// Design values set with setDesignValue() replace what the build assigns,
// as with `design-values = open`; without any, none does.
class ParamEnvironment : public kit::Environment {
 public:
  void readParam(kit::Param& p) override;
  bool readDesignValue(kit::Param& p) override;
  void setDesignValue(const std::string& path, double v) { design_[path] = v; }
  void setLong(const std::string& path, long v) { values_[path] = {true, static_cast<double>(v)}; }
  void setDouble(const std::string& path, double v) { values_[path] = {false, v}; }

 private:
  std::map<std::string, std::pair<bool, double>> values_;
  std::map<std::string, double> design_;
};

class CapturedOutput : public kit::ModuleOutputSink {
 public:
  void write(const char* s, std::streamsize n) override { text.append(s, static_cast<size_t>(n)); }
  std::string text;
};

class NetworkTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Sets numNodes, pError and the placement rectangle.
  void configure(int numNodes, double pError, int minX, int minY, int maxX, int maxY);
  // Scripts the placement: the rectangle is 0..1024 on both axes and the
  // first draws give exactly these candidates (integer points), in order.
  // A list in which every point lies at least 50 from the points before it
  // and from the origin places node[i] at candidates[i].
  void scriptPlacement(int numNodes, double pError, const std::vector<std::pair<int, int>>& candidates);
  // Replaces the run's stream by a Mersenne Twister with this seed.
  void useSeed(uint32_t seed);

  void build();
  void initialize();
  // Executes events up to and including time `until`; `observe` sees every
  // event before its module handles it.
  void runUntil(kit::SimTime until, const std::function<void(const kit::Message*)>& observe = nullptr);

  kit::Module* module(const char* path);
  kit::Rng& rng() { return *rng_; }

  ParamEnvironment env;
  testsupport::InMemoryOutputManager results;
  CapturedOutput mout;

 private:
  kit::Rng* rng_ = nullptr;
};

}  // namespace testnet

#endif  // ZORVIN_TESTS_NETWORK_TESTNETWORK_HELPER_H_
