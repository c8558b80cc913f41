// The traffic source: when it sends, and what its data messages carry.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kit/Message.h"
#include "kit/Module.h"
#include "kit/ModuleType.h"
#include "kit/Rng.h"
#include "kit/Simulation.h"
#include "model/Constants.h"
#include "model/Stream.h"
#include "network/ModuleInterfaces.h"

namespace {

// The fields are copied out of each message, so they can still be checked after the sink deletes
// it.
struct Received {
  kit::SimTime time;
  std::string name;
  int kind;
  int priority;
  long length;
  kit::SimTime timestamp;
};

// Records every message that reaches its gate "in".
class StreamSink : public kit::SimpleModule {
 public:
  // The sink is the last receiver, so it deletes each message after recording it.
  void handleMessage(kit::Message* msg) override {
    received.push_back({simTime(), msg->name(), msg->kind(), msg->priority(), msg->length(), msg->timestamp()});
    delete msg;
  }
  std::vector<Received> received;
};

// An empty compound that gives the stream a parent with a vector index.
class Holder : public kit::CompoundModule {};

class StreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static const kit::GateDecl sinkGates[] = {{"in", kit::Gate::INPUT}};
    kit::registerModuleType("Stream", kit::createModuleOf<model::Stream>, network::STREAM_INTERFACE);
    kit::registerModuleType("StreamTestSink", kit::createModuleOf<StreamSink>, {{}, sinkGates});
    kit::registerModuleType("StreamTestHolder", kit::createModuleOf<Holder>);
    std::vector<std::unique_ptr<kit::Rng>> rngs;
    // One Mersenne Twister seeded with 1 becomes stream 0 of the simulation.
    rngs.push_back(std::make_unique<kit::MersenneTwister>(1));
    kit::simulation.setRngs(std::move(rngs));
    buildTree();
  }
  void TearDown() override { kit::simulation.deleteNetwork(); }

  // The stream sits in element 3 of a vector, as in node[3].
  void buildTree() {
    // Deleting first lets a test call buildTree again for each case in a loop.
    kit::simulation.deleteNetwork();
    // The holder is element 3 of a vector of 5, and the stream inside it is element 1 of 2;
    // received messages carry priority 3, so the priority comes from the holder's index.
    kit::Module* holder = kit::ModuleType::get("StreamTestHolder")->create("node", nullptr, 5, 3);
    stream = dynamic_cast<model::Stream*>(kit::ModuleType::get("Stream")->create("stream", holder, 2, 1));
    sink = dynamic_cast<StreamSink*>(kit::ModuleType::get("StreamTestSink")->create("sink", holder));
    stream->gate("out")->connectTo(sink->gate("in"));
    // prio is set to 7, unlike the index 3, so the test can tell which value sets the priority.
    stream->par("prio") = 7;
    stream->par("dataLen") = 128;
  }

  // Each call restarts and reinitializes the run; with a non-negative dataLenAfterFirst the run is
  // split so that dataLen can change between messages.
  void run(kit::SimTime until, long dataLenAfterFirst = -1) {
    kit::simulation.startRun();
    kit::simulation.callInitialize();
    kit::RunLimits limits;
    limits.horizon = until;
    if (dataLenAfterFirst < 0) {
      kit::simulation.run(limits);
      return;
    }
    // Stops after the first message reached the sink, to change dataLen.
    limits.rules.push_back({"first sent", [this] { return sink->received.size() == 1; }});
    kit::simulation.run(limits);
    // The check is needed because the run may instead have stopped at the horizon with no message
    // sent; the second run keeps the same horizon.
    if (sink->received.size() == 1) stream->par("dataLen") = dataLenAfterFirst;
    limits.rules.clear();
    kit::simulation.run(limits);
  }
  std::vector<kit::SimTime> sendTimes() const {
    std::vector<kit::SimTime> times;
    for (const Received& r : sink->received) times.push_back(r.time);
    return times;
  }

  model::Stream* stream = nullptr;
  StreamSink* sink = nullptr;
};

TEST_F(StreamTest, SendsAtActivationThenAfterEveryInterval) {
  stream->par("t") = 0.5;
  stream->par("actTime") = 2;
  run(3.2, 64);
  // A fourth send would fall at 3.5, past the 3.2 horizon.
  EXPECT_THAT(sendTimes(), ::testing::ElementsAre(2.0, 2.5, 3.0));

  // dataLen is read for every message; the priority is the node's index.
  const long lengths[] = {128, 64, 64};
  for (size_t i = 0; i < sink->received.size(); i++) {
    const Received& r = sink->received[i];
    EXPECT_EQ(r.name, "MSG_STREAM_DATA_MSG");
    EXPECT_EQ(r.kind, model::MSG_TYPE_DATA_MSG);
    EXPECT_EQ(r.priority, 3);
    EXPECT_EQ(r.length, lengths[i]);
    EXPECT_EQ(r.timestamp, r.time);
  }
}

TEST_F(StreamTest, DisabledOrNeverActivatedStreamsSendNothing) {
  struct Case {
    double t;
    double actTime;
    bool hasTimer;
  };
  // With t=0 there is no timer, whatever actTime is; with t=0.5 and actTime -1 a timer exists but
  // is never scheduled.
  const Case cases[] = {{0, 0, false}, {0, 5, false}, {0.5, -1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "t=" << c.t << " actTime=" << c.actTime);
    buildTree();
    stream->par("t") = c.t;
    stream->par("actTime") = c.actTime;
    run(10);
    EXPECT_TRUE(sink->received.empty());
    EXPECT_EQ(stream->timer() != nullptr, c.hasTimer);
    if (c.hasTimer) {
      EXPECT_FALSE(stream->timer()->isScheduled());
    }
  }
}

}  // namespace
