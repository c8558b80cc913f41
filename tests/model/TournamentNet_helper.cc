/*
 * Builds and drives the small MAC/Radio test networks declared in the header. The constructor
 * registers the module types once, installs a counting environment, gives the simulation a single
 * seeded stream, then creates the observer and, for each node, a MAC, a radio and an air. It wires
 * them mac→radio→air and back, and fills each air's link list from NetOptions. The input helpers
 * schedule messages straight onto module gates, with sender ids that make them look as if they
 * came from the neighbouring module. destroy() deletes the network and captures the undisposed and
 * live-message counts that expectCleanTearDown compares with the count taken before the build.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "kit/Environment.h"
#include "kit/Error.h"
#include "kit/FunctionType.h"
#include "kit/Gate.h"
#include "kit/ModuleType.h"
#include "kit/Simulation.h"
#include "model/Constants.h"
#include "network/ModuleInterfaces.h"
#include "tests/error_text.h"
#include "tests/model/TournamentNet_helper.h"

namespace modeltest {

namespace {

// Counts what the kit finds undisposed when the network is deleted.
class CountingEnvironment : public kit::Environment {
 public:
  // Counts each report, then passes it on to the base class so its default handling still runs.
  void undisposedObject(const std::string& className, const std::string& fullPath) override {
    ++undisposed;
    kit::Environment::undisposedObject(className, fullPath);
  }
  int undisposed = 0;
};

// One environment is shared by every TournamentNet; each constructor resets its count.
CountingEnvironment environment;

class EmptyCompound : public kit::CompoundModule {};

void registerTypes() {
  // The static flag keeps the types from being registered more than once per process, although
  // every TournamentNet calls this.
  static bool done = false;
  if (done) return;
  done = true;
  // The stand-ins take the interface of the module they stand in for.
  kit::registerModuleType("TestNet", kit::createModuleOf<EmptyCompound>);
  kit::registerModuleType("TestNode", kit::createModuleOf<EmptyCompound>);
  kit::registerModuleType("TestObserver", kit::createModuleOf<model::Observer>, network::OBSERVER_INTERFACE);
  kit::registerModuleType("TestMAC", kit::createModuleOf<model::MAC>, network::MAC_INTERFACE);
  kit::registerModuleType("TestRecordingMac", kit::createModuleOf<Recorder>, network::MAC_INTERFACE);
  kit::registerModuleType("TestRadio", kit::createModuleOf<model::Radio>, network::RADIO_INTERFACE);
  kit::registerModuleType("TestRecordingRadio", kit::createModuleOf<Recorder>, network::RADIO_INTERFACE);
  kit::registerModuleType("TestAir", kit::createModuleOf<TestAir>, network::AIR_INTERFACE);
}

bool linked(const NetOptions& o, int a, int b) {
  // With fullyConnected and no explicit links, every pair of distinct nodes is linked; with
  // fullyConnected false and no links, no pair is.
  if (o.fullyConnected && o.links.empty()) return a != b;
  for (const auto& [x, y] : o.links) {
    // Pairs are undirected: {0,1} links 0 to 1 and also 1 to 0.
    if ((x == a && y == b) || (x == b && y == a)) return true;
  }
  return false;
}

}  // namespace

// As the final receiver, the recorder deletes every message it logs.
void Recorder::handleMessage(kit::Message* msg) {
  seen.push_back({simTime(), msg->kind(), msg->priority(), msg->name()});
  delete msg;
}

std::vector<int> Recorder::kinds() const {
  std::vector<int> k;
  for (const Seen& s : seen) k.push_back(s.kind);
  return k;
}

void TestAir::handleMessage(kit::Message* msg) {
  // Anything not coming from the own radio is a copy delivered by another air, and it is handed to
  // the radio through to_radio.
  if (!msg->arrivedOn("from_radio")) {
    send(msg, "to_radio");
    return;
  }
  sent.push_back({simTime(), msg->kind(), msg->priority(), msg->name()});
  // Each linked air gets its own duplicate after the fixed delay; the original is deleted once
  // every copy has been sent.
  for (kit::Module* other : links) sendDirect(msg->dup(), delay, other->gate("in"));
  delete msg;
}

int TestAir::count(int kind) const {
  return static_cast<int>(std::count_if(sent.begin(), sent.end(), [kind](const Seen& s) { return s.kind == kind; }));
}

TournamentNet::TournamentNet(const NetOptions& o, bool init) {
  registerTypes();
  // The count is reset so that a previous network's undisposed objects are not carried over;
  // liveBefore_ is the baseline for the leak check.
  environment.undisposed = 0;
  kit::simulation.setEnvironment(&environment);
  liveBefore_ = kit::Message::presentCount();

  std::vector<std::unique_ptr<kit::Rng>> rngs;
  rngs.push_back(std::make_unique<kit::MersenneTwister>(o.seed));
  // A raw pointer is kept before ownership of the stream moves into the simulation.
  rng_ = rngs.front().get();
  kit::simulation.setRngs(std::move(rngs));

  kit::Module* top = kit::ModuleType::get("TestNet")->create("TestNet", nullptr);
  if (o.withObserver) observer_ = kit::ModuleType::get("TestObserver")->create("observer", top);
  for (int i = 0; i < o.numNodes; i++) {
    // Node i is created as element i of a vector of numNodes, i.e. node[i].
    kit::Module* n = kit::ModuleType::get("TestNode")->create("node", top, o.numNodes, i);
    nodes_.push_back(n);
    kit::Module* m = kit::ModuleType::get(o.realMac ? "TestMAC" : "TestRecordingMac")->create("mac", n);
    kit::Module* r = kit::ModuleType::get(o.realRadio ? "TestRadio" : "TestRecordingRadio")->create("radio", n);
    kit::Module* a = kit::ModuleType::get("TestAir")->create("air", n);
    if (o.randomEpsilon) {
      const double args[2] = {-0.00001, 0.00001};
      // The MAC reads a uniform(-0.00001, 0.00001) expression, drawn again at every read.
      m->par("epsilon").setFunctionValue(kit::FunctionType::get("uniform", 2), args, 2);
    } else {
      m->par("epsilon") = o.epsilon;
    }
    m->par("npriobits") = o.npriobits;
    // from_dg is given one gate, and queueData delivers to index 0.
    m->setGateSize("from_dg", 1);
    m->gate("to_radio")->connectTo(r->gate("from_mac"));
    r->gate("to_mac")->connectTo(m->gate("from_radio"));
    r->gate("to_air")->connectTo(a->gate("from_radio"));
    a->gate("to_radio")->connectTo(r->gate("from_air"));
    // The static_cast holds because the "TestAir" type always creates a TestAir.
    static_cast<TestAir*>(a)->delay = o.propagationDelay;
  }
  for (int i = 0; i < o.numNodes; i++) {
    for (int j = 0; j < o.numNodes; j++) {
      // Every ordered pair is checked, and since linked() is symmetric, each link appears in both
      // airs' lists.
      if (linked(o, i, j))
        static_cast<TestAir*>(nodes_[i]->submodule("air"))->links.push_back(nodes_[j]->submodule("air"));
    }
  }
  kit::simulation.setContextModule(nullptr);
  kit::simulation.startRun();
  if (init) initialize();
}

TournamentNet::~TournamentNet() { destroy(); }

void TournamentNet::initialize() { kit::simulation.callInitialize(); }

void TournamentNet::destroy() {
  // The flag lets a test call destroy() explicitly before the destructor calls it again.
  if (destroyed_) return;
  destroyed_ = true;
  kit::simulation.setContextModule(nullptr);
  kit::simulation.deleteNetwork();
  // Read only after deleteNetwork, because undisposed objects are reported while the network is
  // being deleted.
  undisposed_ = environment.undisposed;
  liveAfter_ = kit::Message::presentCount();
  kit::simulation.setEnvironment(nullptr);
}

// lastEvent_ observes every event of the run, which is where now() gets its value.
void TournamentNet::run(kit::RunLimits limits) { kit::simulation.run(limits, &lastEvent_); }

bool TournamentNet::step() {
  const long before = kit::simulation.eventNumber();
  run({.eventLimit = 1});
  // Returns true exactly when one event was executed.
  return kit::simulation.eventNumber() != before;
}

void TournamentNet::runUntil(double t) { run({.horizon = t}); }

bool TournamentNet::runUntil(const std::function<bool()>& done, double limit) {
  // Checking done first avoids running at all when it already holds.
  if (done()) return true;
  run({.rules = {{"done", done}}, .horizon = limit});
  return done();
}

kit::Message* TournamentNet::queueData(int node, int priority, double at, const char* name) {
  auto* msg = new kit::Message(name, model::MSG_TYPE_DATA_MSG);
  msg->setPriority(priority);
  msg->setLength(128);
  kit::Module* m = nodes_[node]->submodule("mac");
  // Sender id -1 means no sending module; the message arrives on from_dg[0] as if from the stream.
  kit::simulation.schedule(msg, at, m, m->gate("from_dg", 0), -1);
  return msg;
}

void TournamentNet::toMac(int node, int kind, double at) {
  kit::Module* m = nodes_[node]->submodule("mac");
  kit::Module* r = nodes_[node]->submodule("radio");
  // The radio's id as sender makes the indication look as if it came from the node's radio.
  kit::simulation.schedule(new kit::Message(model::MSG_NAME_RADIO_TO_MAC, kind), at, m, m->gate("from_radio"), r->id());
}

void TournamentNet::toRadioFromMac(int node, kit::Message* msg, double at) {
  kit::Module* r = nodes_[node]->submodule("radio");
  kit::Module* m = nodes_[node]->submodule("mac");
  kit::simulation.schedule(msg, at, r, r->gate("from_mac"), m->id());
}

void TournamentNet::toRadioFromMac(int node, int kind, double at) {
  toRadioFromMac(node, new kit::Message(model::MSG_NAME_MAC_TO_RADIO, kind), at);
}

void TournamentNet::toRadioFromAir(int node, int kind, double at, int priority) {
  kit::Module* r = nodes_[node]->submodule("radio");
  kit::Module* a = nodes_[node]->submodule("air");
  auto* msg = new kit::Message(model::MSG_NAME_RADIO, kind);
  msg->setPriority(priority);
  // Data messages get length 128 and every other kind gets 0.
  msg->setLength(kind == model::MSG_TYPE_DATA_MSG ? 128 : 0);
  kit::simulation.schedule(msg, at, r, r->gate("from_air"), a->id());
}

template <class T>
static T& as(kit::Module* m, const char* what) {
  T* t = dynamic_cast<T*>(m);
  if (t == nullptr) throw std::logic_error(std::string("test network has no ") + what);
  return *t;
}

model::MAC& TournamentNet::mac(int i) { return as<model::MAC>(nodes_[i]->submodule("mac"), "real MAC"); }
model::Radio& TournamentNet::radio(int i) { return as<model::Radio>(nodes_[i]->submodule("radio"), "real Radio"); }
Recorder& TournamentNet::fakeRadio(int i) { return as<Recorder>(nodes_[i]->submodule("radio"), "recording radio"); }
Recorder& TournamentNet::fakeMac(int i) { return as<Recorder>(nodes_[i]->submodule("mac"), "recording MAC"); }
TestAir& TournamentNet::air(int i) { return as<TestAir>(nodes_[i]->submodule("air"), "test air"); }
model::Observer& TournamentNet::observer() { return as<model::Observer>(observer_, "observer"); }

void expectCleanTearDown(TournamentNet& net) {
  // destroy() must come first, because the counts are valid only after it.
  net.destroy();
  EXPECT_EQ(net.undisposed(), 0);
  EXPECT_EQ(net.liveMessagesAfter(), net.liveMessagesBefore());
}

void expectAssertion(const std::function<void()>& act, const std::string& condition, const std::string& source) {
  const std::string text = testsupport::errorOf(act);
  const std::string prefix = "User error: ASSERT: condition " + condition + " false, " + source + " line ";
  // rfind(prefix, 0) == 0 checks that the text starts with the prefix, leaving the line number
  // that follows it free.
  EXPECT_EQ(text.rfind(prefix, 0), 0u) << text;
}

}  // namespace modeltest
