/*
 * Tests kit modules on a small network built anew for each fixture test: the staged modules log
 * initialisation, finish and arrivals to a shared trail, and the tests compare that trail with
 * expected sequences. The tests cover initialisation and finish order, names, paths and lookups,
 * gate and parameter storage that stays put across resizing, registered declarations, sends over
 * connections, direct sends and routes, the texts of refused sends, what network deletion reports
 * and frees, and the module and text that runtime errors carry. SetUp registers the types and
 * resets the simulation before it builds the tree; TearDown deletes the network again.
 */
#include <cwchar>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/Environment.h"
#include "kit/Error.h"
#include "kit/Message.h"
#include "kit/Module.h"
#include "kit/ModuleOutput.h"
#include "kit/ModuleType.h"
#include "kit/SharedText.h"
#include "kit/Simulation.h"
#include "tests/error_text.h"
#include "tests/kit/KitTest_helper.h"

namespace {

// Shared log of initialise, finish and handleMessage entries, cleared in SetUp so that each test
// sees only its own entries.
std::vector<std::string> trail;

// Logs initialisation stages and finish; two stages when named "two".
class Staged : public kit::SimpleModule {
 public:
  // Only the module named "two" gets a second stage, so it alone logs an init1 entry, after every
  // module has logged init0.
  int numInitStages() const override { return name() == "two" ? 2 : 1; }
  void initialize(int stage) override { trail.push_back("init" + std::to_string(stage) + ":" + fullPath()); }
  void finish() override { trail.push_back("finish:" + fullPath()); }
  void handleMessage(kit::Message* msg) override {
    // Logs the arrival gate's full name, the sender's module id and a trailing " vin" when the
    // message came in on the vin gate vector, e.g. "got wired on vin[1] from 3 vin" when the
    // sender's id is 3.
    trail.push_back(std::string("got ") + msg->name() + " on " + msg->arrivalGate()->fullName() + " from " +
                    std::to_string(msg->senderModuleId()) + (msg->arrivedOn("vin") ? " vin" : ""));
    // The handler owns the message it receives; deleting it keeps presentCount balanced.
    delete msg;
  }
};

// Deletes the message it keeps when it goes, as modules do with what they
// own; anything else it owns is left behind.
class Keeper : public Staged {
 public:
  // Only kept is deleted here, so in the deletion test "kept" is not listed while "left", also
  // owned by the keeper, is.
  ~Keeper() override { delete kept; }
  kit::Message* kept = nullptr;
};

// Has no numInitStages override, and the expected trail shows only init0 entries for boxes.
class StagedBox : public kit::CompoundModule {
 public:
  void initialize(int stage) override { trail.push_back("init" + std::to_string(stage) + ":" + fullPath()); }
  void finish() override { trail.push_back("finish:" + fullPath()); }
};

// The single parameter x is numeric; as an input parameter it starts as the long 0.
const kit::ParamDecl kStagedParams[] = {{"x", kit::NUMERIC}};
// The true on vin makes it a gate vector whose size setGateSize sets and whose elements
// gate("vin", i) reaches.
const kit::GateDecl kStagedGates[] = {{"in", kit::Gate::INPUT},
                                      {"out", kit::Gate::OUTPUT},
                                      {"vin", kit::Gate::INPUT, true}};
const kit::InterfaceDecl kStagedIface{kStagedParams, kStagedGates};
// Boxes declare no parameters and one input gate, which the send tests connect inward or leave
// open.
const kit::GateDecl kBoxGates[] = {{"in", kit::Gate::INPUT}};
const kit::InterfaceDecl kBoxIface{{}, kBoxGates};

class ModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The types are registered before resetSimulation so that create can find them when the tree
    // is built.
    kit::registerModuleType("Staged", kit::createModuleOf<Staged>, kStagedIface);
    kit::registerModuleType("StagedBox", kit::createModuleOf<StagedBox>, kBoxIface);
    kit::registerModuleType("Keeper", kit::createModuleOf<Keeper>, kStagedIface);
    kittest::resetSimulation();
    trail.clear();
    // Net { a, node[0] { two, b }, node[1] { c } }
    net = kittest::create("StagedBox", "Net", nullptr);
    a = kittest::create("Staged", "a", net);
    const kit::ModuleType* box = kit::ModuleType::get("StagedBox");
    // A module vector of size 2: the two elements share the name "node" and show as node[0] and
    // node[1].
    node0 = box->create("node", net, 2, 0);
    node1 = box->create("node", net, 2, 1);
    two = kittest::create("Staged", "two", node0);
    b = kittest::create("Staged", "b", node0);
    c = kittest::create("Staged", "c", node1);
  }
  // Deleting the network here lets the next SetUp build on an empty simulation.
  void TearDown() override { kit::simulation.deleteNetwork(); }

  kit::Module *net, *a, *node0, *node1, *two, *b, *c;
};

TEST_F(ModuleTest, InitialisationStageByStageAndFinishChildrenFirst) {
  // Stage 0 runs over the whole tree, each parent before its children and siblings in creation
  // order; stage 1 then runs only for the module that asked for two stages.
  kit::simulation.callInitialize();
  std::vector<std::string> init = {"init0:Net",           "init0:Net.a",
                                   "init0:Net.node[0]",   "init0:Net.node[0].two",
                                   "init0:Net.node[0].b", "init0:Net.node[1]",
                                   "init0:Net.node[1].c", "init1:Net.node[0].two"};
  EXPECT_EQ(trail, init);
  trail.clear();
  // Finish runs children before their parent, so Net comes last.
  kit::simulation.callFinish();
  std::vector<std::string> fin = {"finish:Net.a",       "finish:Net.node[0].two", "finish:Net.node[0].b",
                                  "finish:Net.node[0]", "finish:Net.node[1].c",   "finish:Net.node[1]",
                                  "finish:Net"};
  EXPECT_EQ(trail, fin);
}

TEST_F(ModuleTest, NamesPathsIdsAndLookups) {
  EXPECT_EQ(node1->fullName(), "node[1]");
  EXPECT_EQ(node1->index(), 1);
  EXPECT_EQ(node1->size(), 2);
  EXPECT_EQ(a->index(), 0);
  EXPECT_EQ(b->fullPath(), "Net.node[0].b");
  EXPECT_EQ(b->className(), "Staged");
  EXPECT_EQ(kit::simulation.module(b->id()), b);
  EXPECT_EQ(kit::simulation.systemModule(), net);
  // A path is found both with and without the system module's name in front.
  EXPECT_EQ(kit::simulation.moduleByPath("a"), a);
  EXPECT_EQ(kit::simulation.moduleByPath("Net.node[0].b"), b);
  EXPECT_EQ(kit::simulation.moduleByPath("node[1].c"), c);
  // An index past the vector's size, like a name that does not exist, gives nullptr rather than an
  // error.
  EXPECT_EQ(kit::simulation.moduleByPath("node[2]"), nullptr);
  EXPECT_EQ(kit::simulation.moduleByPath("missing"), nullptr);
  EXPECT_EQ(node0->submodule("b"), b);
  EXPECT_EQ(net->submodule("node", 1), node1);
  // A module vector cannot be fetched without an index.
  EXPECT_EQ(net->submodule("node"), nullptr);
  std::vector<kit::Module*> order;
  // Iteration gives the submodules in the order they were created.
  for (kit::SubmoduleIterator it(net); !it.end(); it++) order.push_back(it());
  EXPECT_EQ(order, (std::vector<kit::Module*>{a, node0, node1}));
  // Parameters start as the long 0, marked input.
  kit::Param& x = a->par("x");
  // 'L' is the type code of the long that a parameter starts as.
  EXPECT_EQ(x.type(), 'L');
  EXPECT_TRUE(x.isInput());
  EXPECT_EQ(x.fullPath(), "Net.a.x");
}

TEST_F(ModuleTest, GateErrorsCarryExactTexts) {
  EXPECT_EQ(testsupport::errorOf([&] { a->gate("nope"); }), "Net.a has no gate named nope");
  a->setGateSize("vin", 2);
  EXPECT_EQ(a->gate("vin", 1)->fullName(), "vin[1]");
  // After setGateSize("vin", 2) the valid indices are 0 and 1, so index 2 is refused with this
  // text.
  EXPECT_EQ(testsupport::errorOf([&] { a->gate("vin", 2); }), "Net.a has no gate vin[2]");
}

// Modules keep parameters, gates, display strings and watch names in
// compact shared or single-block storage; what callers hold must survive
// every later change of the module.
TEST_F(ModuleTest, ParametersGatesAndTextsStayPutAndIntact) {
  kit::Param* x = &a->par("x");
  kit::Gate* in = a->gate("in");
  a->setGateSize("vin", 2);
  kit::Gate* vin1 = a->gate("vin", 1);
  // Growing from 2 to 5 must leave the pointer taken to vin[1] valid.
  a->setGateSize("vin", 5);
  EXPECT_EQ(a->gate("vin", 1), vin1);  // growing moves no element
  // Shrinking vin changes neither the single gate in nor the parameter whose addresses were taken
  // earlier.
  a->setGateSize("vin", 1);
  EXPECT_EQ(a->gateSize("vin"), 1);
  EXPECT_EQ(a->gateSize("in"), 1);
  EXPECT_EQ(&a->par("x"), x);
  EXPECT_EQ(a->gate("in"), in);
  EXPECT_EQ(in->name(), "in");
  EXPECT_EQ(in->ownerModule(), a);
  EXPECT_EQ(a->gate("out")->type(), kit::Gate::OUTPUT);
  EXPECT_TRUE(a->hasGate("vin"));
  EXPECT_FALSE(a->hasPar("in"));

  std::string varying = "p=1.500000,2.000000;i=x";
  a->setDisplayString(varying);
  // The change to the caller's string after the set must not reach the module.
  varying[2] = '9';
  EXPECT_EQ(a->displayString(), "p=1.500000,2.000000;i=x");  // owned, not shared
  // A shared text is read back as it was given.
  a->setSharedDisplayString(kit::sharedText("p=1,2"));
  EXPECT_EQ(a->displayString(), "p=1,2");
  a->setDisplayString("");
  EXPECT_EQ(a->displayString(), "");
  // The background display string is kept apart from the main one, which stays empty.
  b->setBackgroundDisplayString("b=3,4");
  EXPECT_EQ(b->backgroundDisplayString(), "b=3,4");
  EXPECT_EQ(b->displayString(), "");

  std::string name = "counter";
  a->addWatch(name.c_str());
  // addWatch copies the name: overwriting the caller's buffer leaves the watch reading "counter".
  name = "overwritten";
  // Watches belong to each module: b's watch does not appear among a's, and c has none.
  b->addWatch("counter");
  a->addWatch("errors");
  ASSERT_EQ(a->watches().size(), 2u);
  EXPECT_EQ(*a->watches()[0], "counter");
  EXPECT_EQ(*a->watches()[1], "errors");
  EXPECT_EQ(b->watches().size(), 1u);
  EXPECT_TRUE(c->watches().empty());
}

// Registration copies the tables, names included, once: the caller's tables
// may go, and every module of the type points to the same declarations.
TEST_F(ModuleTest, RegisteredDeclarationsOutliveTheirTablesAndAreShared) {
  {
    // The names and tables live only in this block, and the names are overwritten with '#' right
    // after registration, so the modules below can only see copies.
    std::string names[] = {"waits", "fixed", "v"};
    // The false marks "fixed" as not input, and the test below checks that it is assigned from the
    // start.
    const kit::ParamDecl params[] = {{names[0], kit::NUMERIC}, {names[1], kit::ParamTypes::STRING, false}};
    const kit::GateDecl gates[] = {{names[2], kit::Gate::OUTPUT, true}};
    kit::registerModuleType("Declared", kit::createModuleOf<Staged>, {params, gates});
    for (std::string& n : names) n.assign(n.size(), '#');
  }
  kit::Module* m1 = kittest::create("Declared", "m1", net);
  kit::Module* m2 = kittest::create("Declared", "m2", net);
  ASSERT_EQ(m1->numParams(), 2);
  EXPECT_EQ(m1->par(0).name(), "waits");
  EXPECT_TRUE(m1->par("waits").isInput());
  EXPECT_TRUE(m1->par("waits").declaredTypes() == kit::NUMERIC);
  // Declared as not input: assigned from the start, as the long 0.
  EXPECT_FALSE(m1->par("fixed").isInput());
  EXPECT_EQ(m1->par("fixed").longValue(), 0);
  EXPECT_TRUE(m1->par("fixed").declaredTypes().contains(kit::ParamTypes::STRING));
  EXPECT_FALSE(m1->par("fixed").declaredTypes().contains(kit::ParamTypes::LONG));
  // The address check shows that both modules point to one declaration and do not each hold a
  // copy.
  EXPECT_EQ(&m1->par("waits").declaration(), &m2->par("waits").declaration());

  // A declared gate vector starts empty until setGateSize sizes it.
  EXPECT_EQ(m1->gateSize("v"), 0);
  m1->setGateSize("v", 1);
  EXPECT_EQ(m1->gate("v", 0)->type(), kit::Gate::OUTPUT);
  EXPECT_EQ(m1->gate("v", 0)->fullName(), "v[0]");
}

TEST_F(ModuleTest, SendsFollowConnectionsAndDirectSendEndsAtInnerModule) {
  // node[0].in -> node[0].b.in; a.out -> c.vin[1]
  node0->gate("in")->connectTo(b->gate("in"));
  // c's vin vector needs at least two elements before vin[1] can be connected.
  c->setGateSize("vin", 2);
  a->gate("out")->connectTo(c->gate("vin", 1));
  auto* sa = static_cast<kit::SimpleModule*>(a);
  // Sends made while a is the context module carry a's id as their sender.
  kit::simulation.setContextModule(a);
  // Aimed at node[0]'s compound in gate, the message follows the connection inward and arrives at
  // b's in.
  sa->sendDirect(new kit::Message("direct"), 0.5, node0->gate("in"));
  sa->send(new kit::Message("wired"), "out");
  kit::simulation.setContextModule(nullptr);
  // The wired message has no delay and arrives at time 0, before the direct one at 0.5, so the
  // clock ends at 0.5.
  kittest::runAll();
  std::string from = std::to_string(a->id());
  EXPECT_EQ(trail,
            (std::vector<std::string>{"got wired on vin[1] from " + from + " vin", "got direct on in from " + from}));
  EXPECT_EQ(kit::simulation.simTime(), 0.5);
}

TEST_F(ModuleTest, RoutesDeliverLikeTheirStartGates) {
  node0->gate("in")->connectTo(b->gate("in"));
  c->setGateSize("vin", 2);
  a->gate("out")->connectTo(c->gate("vin", 1));
  auto* sa = static_cast<kit::SimpleModule*>(a);
  kit::Route direct(node0->gate("in"));
  kit::Route wired(a->gate("out"));
  kit::simulation.setContextModule(a);
  // Each route twice: resolved at its first send, reused at the second.
  for (int i = 0; i < 2; ++i) {
    sa->sendDirect(new kit::Message("direct"), 0.5, direct);
    sa->send(new kit::Message("wired"), wired);
  }
  kit::simulation.setContextModule(nullptr);
  kittest::runAll();
  const std::string from = std::to_string(a->id());
  const std::string gotWired = "got wired on vin[1] from " + from + " vin";
  const std::string gotDirect = "got direct on in from " + from;
  // Both wired sends arrive at time 0 and both direct sends at 0.5, each pair in the order it was
  // sent.
  EXPECT_EQ(trail, (std::vector<std::string>{gotWired, gotWired, gotDirect, gotDirect}));
}

// Every refused send, through a gate and through a route started at that
// gate: the same text, the first applicable check winning.
TEST_F(ModuleTest, SendsThroughRoutesAndGatesAreRefusedAlike) {
  node0->gate("in")->connectTo(b->gate("in"));
  auto* sa = static_cast<kit::SimpleModule*>(a);
  struct Case {
    const char* what;
    kit::Gate* start;
    bool direct;
    bool scheduled;
    double delay;
    const char* error;
  };
  // The order of the cases shows which check wins: the input gate is refused before a scheduled
  // message is, a scheduled message before an open chain, and the chain end before a negative
  // delay.
  const Case cases[] = {
      {"send via an input gate", a->gate("in"), false, false, 0, "send(): cannot send via an input gate (`in')"},
      {"input gate before a scheduled message", a->gate("in"), false, true, 0,
       "send(): cannot send via an input gate (`in')"},
      {"scheduled message", node0->gate("in"), true, true, 0,
       "send(): message (Message)m is currently scheduled or in transit"},
      {"scheduled before an open chain", node1->gate("in"), true, true, 0,
       "send(): message (Message)m is currently scheduled or in transit"},
      {"chain ends at a compound module", node1->gate("in"), true, false, 0,
       "send(): gate `Net.node[1].in' does not lead to an input gate of a simple module"},
      {"chain ends at an output gate", a->gate("out"), false, false, 0,
       "send(): gate `Net.a.out' does not lead to an input gate of a simple module"},
      {"negative delay", node0->gate("in"), true, false, -1, "send(): negative delay -1"},
  };
  auto refusal = [&](const Case& k, kit::Route* route) {
    auto* m = new kit::Message("m");
    // Scheduling the message first makes it count as scheduled when the send is tried.
    if (k.scheduled) sa->scheduleAt(7.0, m);
    std::string text = "accepted";
    try {
      if (k.direct) {
        route ? sa->sendDirect(m, k.delay, *route) : sa->sendDirect(m, k.delay, k.start);
      } else {
        route ? sa->sendDelayed(m, k.delay, *route) : sa->sendDelayed(m, k.delay, k.start);
      }
    } catch (const kit::RuntimeError& e) {
      text = e.what();
    }
    delete m;  // refused: still ours, and leaves the event set if scheduled
    return text;
  };
  kit::simulation.setContextModule(a);
  for (const Case& k : cases) {
    kit::Route route(k.start);
    // Each case is sent once by gate, then twice through one route, so a route that has already
    // refused a send must refuse the next one with the same text.
    EXPECT_EQ(refusal(k, nullptr), k.error) << k.what;
    EXPECT_EQ(refusal(k, &route), k.error) << k.what << ", route";
    EXPECT_EQ(refusal(k, &route), k.error) << k.what << ", route used again";
  }
  // A default-constructed route has no start gate and is refused before anything else is checked.
  kit::Route empty;
  auto* m = new kit::Message("m");
  EXPECT_EQ(testsupport::errorOf([&] { sa->send(m, empty); }), "send(): the route has no start gate");
  delete m;
  kit::simulation.setContextModule(nullptr);
  // The event set is empty, which shows that deleting the refused scheduled messages removed them
  // from it.
  EXPECT_EQ(kit::simulation.fesSize(), 0);
}

class ListingEnv : public kit::Environment {
 public:
  // Collects each object that network deletion reports as still owned, as "class path".
  void undisposedObject(const std::string& cls, const std::string& path) override {
    listed.push_back(cls + " " + path);
  }
  std::vector<std::string> listed;
};

TEST_F(ModuleTest, DeletingTheNetworkListsAndFreesWhatModulesStillOwn) {
  ListingEnv env;
  kit::simulation.setEnvironment(&env);
  // The count is taken first, so the final check shows that deletion freed every message made
  // below, the pending and kept ones included.
  long before = kit::Message::presentCount();
  kit::simulation.setContextModule(b);
  auto* gone = new kit::Message("gone");
  // Made while b is the context module, so b becomes its owner.
  new kit::Message("orphan");  // owned by b, never deleted by it
  // The pending message is owned by b and scheduled, yet the expected list leaves it out: deletion
  // frees it without reporting it.
  static_cast<kit::SimpleModule*>(b)->scheduleAt(5.0, new kit::Message("pending"));
  kit::simulation.setContextModule(c);
  new kit::Message("stray");
  kit::simulation.setContextModule(b);
  delete gone;
  new kit::Message("late");  // may take the memory of the first
  // A module that deletes what it keeps as it goes, but not all it owns.
  auto* keeper = static_cast<Keeper*>(kittest::create("Keeper", "k", node1));
  kit::simulation.setContextModule(keeper);
  keeper->kept = new kit::Message("kept");
  new kit::Message("left");
  kit::simulation.setContextModule(nullptr);
  kit::simulation.deleteNetwork();
  kit::simulation.setEnvironment(nullptr);
  // Listed in the order they were made.
  EXPECT_EQ(env.listed, (std::vector<std::string>{"Message Net.node[0].b.orphan", "Message Net.node[1].c.stray",
                                                  "Message Net.node[0].b.late", "Message Net.node[1].k.left"}));
  EXPECT_EQ(kit::Message::presentCount(), before);
  EXPECT_FALSE(kit::simulation.hasNetwork());
}

class Failing : public kit::SimpleModule {
 public:
  void handleMessage(kit::Message* msg) override {
    delete msg;
    // The condition is always false, so handling any message raises the assertion error with this
    // condition text and "Radio".
    ZASSERT(1 + 1 == 3, "state == RADIO_STATE_TX", "Radio");
  }
};

TEST(ErrorTest, ErrorsCarryTheContextModuleAndAssertionText) {
  kit::registerModuleType("Failing", kit::createModuleOf<Failing>, kStagedIface);
  kittest::resetSimulation();
  // Created with no parent, so its full path is just its name, "f".
  kit::Module* f = kittest::create("Failing", "f", nullptr);
  kit::simulation.setContextModule(f);
  static_cast<kit::SimpleModule*>(f)->scheduleAt(0, new kit::Message("go"));
  kit::simulation.setContextModule(nullptr);
  try {
    kittest::runAll();
    FAIL();
  } catch (const kit::RuntimeError& e) {
    EXPECT_TRUE(e.hasModule());
    EXPECT_EQ(e.moduleClassName(), "Failing");
    EXPECT_EQ(e.moduleFullPath(), "f");
    std::string text = e.what();
    // A prefix match, since the text goes on with a line number after "line ".
    EXPECT_EQ(text.rfind("User error: ASSERT: condition state == RADIO_STATE_TX false, Radio line ", 0), 0u) << text;
  }
  // An error made with a null module reports none.
  kit::RuntimeError outside("plain", nullptr);
  EXPECT_FALSE(outside.hasModule());
  // ErrorTest has no fixture TearDown, so the test deletes its network itself.
  kit::simulation.deleteNetwork();
}

TEST(ErrorTest, TextThatCannotBeFormattedRaisesInsteadOfComingOutEmpty) {
  // No character of any encoding is a lone surrogate: printf refuses it.
  const wint_t surrogate = 0xD800;
  try {
    const std::string text = kit::strprintf("scalar %lc", surrogate);
    FAIL() << "formatted as `" << text << "'";
  } catch (const kit::RuntimeError& e) {
    // The error carries the format string unchanged and no module.
    EXPECT_EQ(e.text(), "Cannot format the text `scalar %lc'");
    EXPECT_FALSE(e.hasModule());
  }
  // A 300-character argument must come out whole in the formatted text.
  EXPECT_EQ(kit::strprintf("%s=%d", std::string(300, 'x').c_str(), 7), std::string(300, 'x') + "=7");
}

}  // namespace
