#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/Message.h"
#include "kit/Module.h"
#include "kit/ModuleType.h"
#include "kit/Queue.h"
#include "kit/Simulation.h"
#include "kit/Watch.h"
#include "tests/kit/KitTest_helper.h"

namespace {

// Watches its members in the order its name asks for: "plain" the usual
// list, "reordered" the same names in another order, "outside" one
// variable that is not its own.
int sharedCounter = 0;

class Watched : public kit::SimpleModule {
 public:
  void initialize() override {
    queue.setName("q");
    if (name() == "reordered") {
      kit::watch(this, "ratio", ratio);
      kit::watch(this, "state", state);
    } else {
      kit::watch(this, "state", state);
      kit::watch(this, "ratio", ratio);
    }
    kit::watch(this, "busy", busy);
    kit::watch(this, "prio", prio);
    kit::watch(this, "queue", queue);
    if (name() == "outside") kit::watch(this, "shared", sharedCounter);
  }
  void handleMessage(kit::Message* msg) override { delete msg; }

  int state = 0;
  double ratio = 0.1;
  bool busy = false;
  uint16_t prio = 0xFFFF;
  kit::Queue queue;
};

std::vector<std::pair<std::string, std::string>> shown(const kit::Module* m) {
  std::vector<std::pair<std::string, std::string>> v;
  for (const kit::Watch& w : kit::simulation.watches().of(*m)) v.emplace_back(w.name(), w.value());
  return v;
}

class WatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::registerModuleType("Watched", kit::createModuleOf<Watched>, kit::InterfaceDecl{{}, {}});
    kittest::resetSimulation();
    net = kittest::create("Watched", "Net", nullptr);
    for (const char* name : {"plain", "plain2", "reordered", "outside", "quiet"}) {
      mods.push_back(static_cast<Watched*>(kittest::create("Watched", name, net)));
    }
    for (Watched* m : mods) {
      if (m->name() != "quiet") m->initialize();
    }
  }
  void TearDown() override { kit::simulation.deleteNetwork(); }

  kit::Module* net = nullptr;
  std::vector<Watched*> mods;
};

using Shown = std::vector<std::pair<std::string, std::string>>;

// Every module reads its own variables, at the moment of reading, in its
// own registration order, whether it shares its type's list or not.
TEST_F(WatchTest, EachModuleShowsItsOwnVariablesAsTheyAreNow) {
  for (size_t i = 0; i < mods.size(); ++i) {
    mods[i]->state = static_cast<int>(10 + i);
    mods[i]->busy = i % 2 == 1;
  }
  mods[1]->ratio = 0.25;
  mods[1]->prio = 3;
  mods[1]->queue.insert(new kit::Message("m1", 19));
  mods[1]->queue.insert(new kit::Message("m2", 19));
  sharedCounter = 7;

  EXPECT_EQ(shown(mods[0]),
            (Shown{{"state", "10"}, {"ratio", "0.1"}, {"busy", "false"}, {"prio", "65535"}, {"queue", "0 messages"}}));
  EXPECT_EQ(shown(mods[1]),
            (Shown{{"state", "11"}, {"ratio", "0.25"}, {"busy", "true"}, {"prio", "3"}, {"queue", "2 messages"}}));
  EXPECT_EQ(shown(mods[2]),
            (Shown{{"ratio", "0.1"}, {"state", "12"}, {"busy", "false"}, {"prio", "65535"}, {"queue", "0 messages"}}));
  EXPECT_EQ(shown(mods[3]), (Shown{{"state", "13"},
                                   {"ratio", "0.1"},
                                   {"busy", "true"},
                                   {"prio", "65535"},
                                   {"queue", "0 messages"},
                                   {"shared", "7"}}));
  EXPECT_TRUE(shown(mods[4]).empty());
  EXPECT_TRUE(shown(net).empty());

  // A watched queue is handed out for listing; other watches are not queues.
  const std::vector<kit::Watch> watches = kit::simulation.watches().of(*mods[1]);
  EXPECT_EQ(watches[4].queue(), &mods[1]->queue);
  EXPECT_EQ(watches[0].queue(), nullptr);
}

TEST_F(WatchTest, DeletingTheNetworkForgetsEveryWatch) {
  const int id = mods[0]->id();
  kit::simulation.deleteNetwork();
  // A module of the next network may get the same id.
  kittest::resetSimulation();
  kit::Module* again = kittest::create("Watched", "Net", nullptr);
  kit::Module* quiet = kittest::create("Watched", "quiet", again);
  ASSERT_EQ(quiet->id(), id);
  EXPECT_TRUE(shown(quiet).empty());
}

}  // namespace
