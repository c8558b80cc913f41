// What the kit tells the active event recorder from the module tree, and
// what a recording changes for the modules: message ids and mout.isGUI().
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/EventRecorder.h"
#include "kit/Message.h"
#include "kit/Module.h"
#include "kit/ModuleOutput.h"
#include "kit/ModuleType.h"
#include "kit/SharedText.h"
#include "tests/kit/test_network_helper.h"

namespace {

// Notes every call as one line of text.
class NotingRecorder : public kit::EventRecorder {
 public:
  // Logs "module <path> <class> in <parent id>", with "-" for a module without a parent.
  void moduleCreated(const kit::Module& m) override {
    const kit::Module* parent = m.parentModule();
    calls.push_back("module " + m.fullPath() + " " + m.className() + " in " +
                    (parent ? std::to_string(parent->id()) : "-"));
  }
  void displayStringSet(const kit::Module& m, const std::string& s) override {
    calls.push_back("display " + m.fullPath() + " " + s);
  }
  void bubble(const kit::Module& m, const char* text) override { calls.push_back("bubble " + m.fullPath() + " " + text); }
  // The event, send and end-of-run callbacks are accepted and ignored.
  void eventBegins(long, kit::SimTime, const kit::Module&, const kit::Message&) override {}
  void messageSent(const kit::Message&, kit::SimTime) override {}
  void runEnded(long, kit::SimTime) override {}

  std::vector<std::string> calls;
};

class Leaf : public kit::SimpleModule {
 public:
  void handleMessage(kit::Message* msg) override { delete msg; }
};
class Box : public kit::CompoundModule {};

const kit::InterfaceItem kNoInterface[] = {{'E', nullptr, nullptr}};

class EventRecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::registerModuleType("RecLeaf", kit::createModuleOf<Leaf>, kNoInterface);
    kit::registerModuleType("RecBox", kit::createModuleOf<Box>, kNoInterface);
    kittest::resetSimulation();
  }
  void TearDown() override {
    // The active recorder is set through a static call, so it is cleared here and the next test
    // starts with none.
    kit::EventRecorder::setActive(nullptr);
    kittest::resetSimulation();
  }
  NotingRecorder recorder;
};

TEST_F(EventRecorderTest, ModuleTreeDisplayStringsAndBubblesReachTheActiveRecorderOnly) {
  kit::Module* net = kittest::create("RecBox", "Net", nullptr);
  // Neither this display string nor the creation of Net reaches the recorder, since none is active
  // yet.
  net->setDisplayString("before");  // no recorder yet
  kit::EventRecorder::setActive(&recorder);
  // The expected path Net.node[1] shows that this module gets index 1.
  kit::Module* node = kit::ModuleType::get("RecBox")->create("node", net, 2, 1);
  kit::Module* leaf = kittest::create("RecLeaf", "leaf", node);
  node->setSharedDisplayString(kit::sharedText("p=1,2;i=x"));
  leaf->setDisplayString("p=3,4");
  // Background display strings, plain or shared, never reach the recorder.
  node->setBackgroundDisplayString("b=1,1");  // decorates the inside: not recorded
  node->setSharedBackgroundDisplayString(kit::sharedText("b=2,2"));
  leaf->bubble("hello");
  // After this, bubbles and display strings are no longer noted.
  kit::EventRecorder::setActive(nullptr);
  leaf->bubble("unseen");
  leaf->setDisplayString("unseen");
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{
                                "module Net.node[1] RecBox in " + std::to_string(net->id()),
                                "module Net.node[1].leaf RecLeaf in " + std::to_string(node->id()),
                                "display Net.node[1] p=1,2;i=x",
                                "display Net.node[1].leaf p=3,4",
                                "bubble Net.node[1].leaf hello",
                            }));
}

TEST_F(EventRecorderTest, ModulesAreToldTheyAreShownWhileARecorderIsActive) {
  EXPECT_FALSE(kit::mout.isGUI());
  kit::EventRecorder::setActive(&recorder);
  EXPECT_TRUE(kit::mout.isGUI());
  kit::EventRecorder::setActive(nullptr);
  EXPECT_FALSE(kit::mout.isGUI());
}

TEST_F(EventRecorderTest, MessageIdsFollowCreationAndACopyIsANewMessage) {
  // nextId is the id the next message will get. Ids follow creation order, whether a message is on
  // the stack, made with new or copied with dup.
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
  // c may take b's freed block, yet it gets the next id, first + 4, not b's.
  auto* c = new kit::Message("c");
  EXPECT_EQ(c->id(), first + 4);
  EXPECT_EQ(kit::Message::nextId(), first + 5);
  // The pool still lists exactly the live messages made with new, oldest
  // first (among them those of this test).
  std::vector<kit::Message*> live;
  // The stack message "member" is not listed, and filtering by id leaves out messages from earlier
  // tests.
  for (kit::Message* m : kit::Message::liveMessages())
    if (m->id() >= first) live.push_back(m);
  EXPECT_EQ(live, (std::vector<kit::Message*>{a, copy, c}));
  delete a;
  delete copy;
  delete c;
}

}  // namespace
