// What the kit tells the run's event recorder (module tree, display
// strings, bubbles, the model's facts, events, sends, the end of the
// loop), and what a recording changes for the modules: message ids and
// mout.isGUI().
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/Error.h"
#include "kit/EventRecorder.h"
#include "kit/Fact.h"
#include "kit/Message.h"
#include "kit/Module.h"
#include "kit/ModuleOutput.h"
#include "kit/ModuleType.h"
#include "kit/RunLimits.h"
#include "kit/SharedText.h"
#include "kit/Simulation.h"
#include "tests/kit/KitTest_helper.h"

namespace {

// Notes every call as one line of text.
class NotingRecorder : public kit::EventRecorder {
 public:
  void moduleCreated(const kit::Module& m) override {
    const kit::Module* parent = m.parentModule();
    calls.push_back("module " + m.fullPath() + " " + m.className() + " in " +
                    (parent ? std::to_string(parent->id()) : "-"));
  }
  void displayStringSet(const kit::Module& m, const std::string& s) override {
    calls.push_back("display " + m.fullPath() + " " + s);
  }
  void bubble(const kit::Module& m, const char* text) override {
    calls.push_back("bubble " + m.fullPath() + " " + text);
  }
  void fact(kit::SimTime t, const kit::Module& m, const char* record, std::span<const kit::FactField> fields) override {
    std::string text = kit::strprintf("fact t=%g %s %s", t, m.fullPath().c_str(), record);
    for (const kit::FactField& f : fields) {
      switch (f.type()) {
        case kit::FactField::Type::INTEGER: text += kit::strprintf(" %lld", f.integer()); break;
        case kit::FactField::Type::TIME: text += kit::strprintf(" @%g", f.time()); break;
        case kit::FactField::Type::WORD: text += std::string(" ") + f.word(); break;
      }
    }
    calls.push_back(text);
  }
  void eventBegins(long n, kit::SimTime t, const kit::Module& m, const kit::Message& msg) override {
    calls.push_back(
        kit::strprintf("event #%ld t=%g %s %s from %d", n, t, m.fullPath().c_str(), msg.name(), msg.senderModuleId()));
  }
  void messageSent(const kit::Message& msg, kit::SimTime sendTime) override {
    calls.push_back(kit::strprintf("send %s at %g to %s for %g", msg.name(), sendTime,
                                   msg.arrivalModule()->fullPath().c_str(), msg.arrivalTime()));
  }
  void runEnded(long events, kit::SimTime t) override { calls.push_back(kit::strprintf("end %ld t=%g", events, t)); }

  std::vector<std::string> calls;
};

// Sends its "ping" to its sibling `peer` at initialisation, reporting the
// fact; each handled ping goes back 1 s later after a bubble and a fact
// with a field of each type.
class Leaf : public kit::SimpleModule {
 public:
  void initialize() override {
    if (name() != "ping") return;
    kit::reportFact(*this, "serve");
    sendDirect(new kit::Message("ping"), 1, peer()->gate("in"));
  }
  void handleMessage(kit::Message* msg) override {
    bubble("got it");
    kit::reportFact(*this, "hit", static_cast<long long>(simTime()) - 5, "back", kit::FactField::at(simTime() + 1));
    sendDirect(msg, 1, peer()->gate("in"));
  }

 private:
  kit::Module* peer() const { return parentModule()->submodule(name() == "ping" ? "pong" : "ping"); }
};
class Box : public kit::CompoundModule {};

const kit::GateDecl kLeafGates[] = {{"in", kit::Gate::INPUT}};
const kit::InterfaceDecl kLeafInterface{{}, kLeafGates};

class EventRecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::registerModuleType("RecLeaf", kit::createModuleOf<Leaf>, kLeafInterface);
    kit::registerModuleType("RecBox", kit::createModuleOf<Box>);
    kittest::resetSimulation();
  }
  void TearDown() override {
    kit::simulation.setRecorder(nullptr);
    kittest::resetSimulation();
  }
  NotingRecorder recorder;
};

TEST_F(EventRecorderTest, ModuleTreeDisplayStringsAndBubblesReachTheActiveRecorderOnly) {
  kit::Module* net = kittest::create("RecBox", "Net", nullptr);
  net->setDisplayString("before");  // no recorder yet
  kit::simulation.setRecorder(&recorder);
  kit::Module* node = kit::ModuleType::get("RecBox")->create("node", net, 2, 1);
  kit::Module* leaf = kittest::create("RecLeaf", "leaf", node);
  node->setSharedDisplayString(kit::sharedText("p=1,2;i=x"));
  leaf->setDisplayString("p=3,4");
  node->setBackgroundDisplayString("b=1,1");  // decorates the inside: not recorded
  node->setSharedBackgroundDisplayString(kit::sharedText("b=2,2"));
  leaf->bubble("hello");
  kit::simulation.setRecorder(nullptr);
  leaf->bubble("unseen");
  leaf->setDisplayString("unseen");
  kit::reportFact(*leaf, "unseen", 1);
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{
                                "module Net.node[1] RecBox in " + std::to_string(net->id()),
                                "module Net.node[1].leaf RecLeaf in " + std::to_string(node->id()),
                                "display Net.node[1] p=1,2;i=x",
                                "display Net.node[1].leaf p=3,4",
                                "bubble Net.node[1].leaf hello",
                            }));
}

// Ping and pong pass one message back and forth, 1 s per hop, until the
// time limit of 2.5 s: the recorder hears each event before its handler,
// each send with the time it was made, and the end of the loop with the
// time of the first event not handled.
TEST_F(EventRecorderTest, EventsSendsAndTheEndOfTheLoop) {
  kit::Module* net = kittest::create("RecBox", "Net", nullptr);
  kit::simulation.setRecorder(&recorder);
  kittest::create("RecLeaf", "ping", net);
  kittest::create("RecLeaf", "pong", net);
  kit::simulation.callInitialize();
  kit::RunLimits limits;
  limits.simTimeLimit = 2.5;
  kit::simulation.run(limits);
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{
                                "module Net.ping RecLeaf in 0",
                                "module Net.pong RecLeaf in 0",
                                "fact t=0 Net.ping serve",
                                "send ping at 0 to Net.pong for 1",
                                "event #0 t=1 Net.pong ping from 1",
                                "bubble Net.pong got it",
                                "fact t=1 Net.pong hit -4 back @2",
                                "send ping at 1 to Net.ping for 2",
                                "event #1 t=2 Net.ping ping from 2",
                                "bubble Net.ping got it",
                                "fact t=2 Net.ping hit -3 back @3",
                                "send ping at 2 to Net.pong for 3",
                                "end 2 t=3",
                            }));
  // Stepping in slices pauses at a horizon: the loop has not ended.
  recorder.calls.clear();
  kit::RunLimits slice;
  slice.horizon = 3.5;
  kit::simulation.run(slice);
  EXPECT_EQ(recorder.calls.size(), 4u);
  EXPECT_EQ(recorder.calls.back(), "send ping at 3 to Net.ping for 4");
}

TEST_F(EventRecorderTest, ModulesAreToldTheyAreShownWhileARecorderIsSet) {
  EXPECT_FALSE(kit::mout.isGUI());
  kit::simulation.setRecorder(&recorder);
  EXPECT_TRUE(kit::mout.isGUI());
  kit::simulation.setRecorder(nullptr);
  EXPECT_FALSE(kit::mout.isGUI());
}

TEST_F(EventRecorderTest, MessageIdsFollowCreationAndACopyIsANewMessage) {
  const uint64_t first = kit::Message::nextId();
  auto* a = new kit::Message("a");
  kit::Message member("member");  // not from the pool
  kit::Message* copy = a->dup();
  auto* b = new kit::Message("b");
  EXPECT_EQ(a->id(), first);
  EXPECT_EQ(member.id(), first + 1);
  EXPECT_EQ(copy->id(), first + 2);
  EXPECT_EQ(b->id(), first + 3);
  // A freed block that is reused holds a new message with a new id.
  delete b;
  auto* c = new kit::Message("c");
  EXPECT_EQ(c->id(), first + 4);
  EXPECT_EQ(kit::Message::nextId(), first + 5);
  // The pool still lists exactly the live messages made with new, oldest
  // first (among them those of this test).
  std::vector<kit::Message*> live;
  for (kit::Message* m : kit::Message::liveMessages())
    if (m->id() >= first) live.push_back(m);
  EXPECT_EQ(live, (std::vector<kit::Message*>{a, copy, c}));
  delete a;
  delete copy;
  delete c;
}

}  // namespace
