// The Observer's tournament bookkeeping, vectors, summary and scalars.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/Message.h"
#include "kit/ModuleOutput.h"
#include "kit/ModuleType.h"
#include "kit/OutputManager.h"
#include "kit/Simulation.h"
#include "model/Observer.h"
#include "network/ModuleInterfaces.h"
#include "tests/kit/InMemoryOutputManager_helper.h"

namespace {

// TextSink keeps everything written to kit::mout once it is installed as the sink, so the finish
// test can compare the printed summary as one string.
class TextSink : public kit::ModuleOutputSink {
 public:
  // Appends exactly n bytes, so the text need not end with a NUL.
  void write(const char* s, std::streamsize n) override { text.append(s, static_cast<size_t>(n)); }
  std::string text;
};

class ObserverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // One in-memory manager takes both vectors and scalars, so the tests read every record and
    // scalar back from results.
    kit::registerModuleType("Observer", kit::createModuleOf<model::Observer>, network::OBSERVER_INTERFACE);
    kit::simulation.setVectorManager(&results);
    kit::simulation.setScalarManager(&results);
    // Created with no parent, so the module path is just "observer", as the vector and scalar
    // tests expect.
    observer = dynamic_cast<model::Observer*>(kit::ModuleType::get("Observer")->create("observer", nullptr));
    kit::simulation.startRun();
    // The vector-name test finds three vectors straight after SetUp, so the observer declares them
    // during initialization.
    kit::simulation.callInitialize();
  }
  void TearDown() override {
    // kit::simulation and kit::mout are global, so the managers and sink are cleared here;
    // otherwise they would keep pointing at this fixture's results or at a test's local TextSink
    // after those are gone.
    kit::simulation.deleteNetwork();
    kit::simulation.setVectorManager(nullptr);
    kit::simulation.setScalarManager(nullptr);
    kit::mout.setSink(nullptr);
  }

  // Points as "vector name@time=value", in recording order.
  std::vector<std::string> points() const {
    std::vector<std::string> out;
    for (const auto& r : results.records) {
      out.push_back(results.vectors[r.id].name + "@" + std::to_string(r.time).substr(0, 3) + "=" +
                    std::to_string(static_cast<int>(r.value)));
    }
    return out;
  }

  // The clock moves only by events: an empty one for the observer at t.
  void advanceClockTo(double t) {
    auto* tick = new kit::Message("tick");
    // The tick is sent to the observer with the observer as sender, so the next step() runs only
    // this event and moves the clock to t.
    kit::simulation.schedule(tick, t, observer, nullptr, observer->id());
    kit::simulation.step();
    delete tick;
  }

  // Serves as both the vector and the scalar manager.
  testsupport::InMemoryOutputManager results;
  model::Observer* observer = nullptr;
};

TEST_F(ObserverTest, NamesItsVectorsUnderItsPath) {
  ASSERT_EQ(results.vectors.size(), 3u);
  EXPECT_EQ(results.vectors[0].name, "prioritization errors");
  EXPECT_EQ(results.vectors[1].name, "collisions");
  EXPECT_EQ(results.vectors[2].name, "Message transmissions");
  for (const auto& v : results.vectors) EXPECT_EQ(v.modulePath, "observer");
}

TEST_F(ObserverTest, OneTournamentAmongManyMacsWithEarlyReports) {
  // A collision before any tournament counts towards the first one closed.
  observer->reportCollision();
  advanceClockTo(1.0);
  observer->startTournament();
  // A start while a tournament is already open does not open another one: tournaments() stays 1.
  observer->startTournament();
  observer->reportTransmission();
  observer->reportPrioritizationError();
  observer->reportPrioritizationError();
  advanceClockTo(2.0);
  observer->endTournament();
  observer->endTournament();  // finds it closed

  // All three points carry time 2.0, the time of endTournament, and the collision reported before
  // the first start is counted in them.
  EXPECT_THAT(points(),
              ::testing::ElementsAre("collisions@2.0=1", "prioritization errors@2.0=2", "Message transmissions@2.0=1"));
  EXPECT_EQ(observer->tournaments(), 1);
  // One tournament with errors counts once, however many errors it had.
  EXPECT_EQ(observer->errorTournamentCount(), 1);
  EXPECT_EQ(observer->prioritizationErrors(), 2);
  EXPECT_FALSE(observer->isTournamentOpen());

  // A quiet tournament still writes three zeros and is no error tournament.
  advanceClockTo(3.0);
  observer->startTournament();
  observer->endTournament();
  EXPECT_THAT(points(),
              ::testing::ElementsAre("collisions@2.0=1", "prioritization errors@2.0=2", "Message transmissions@2.0=1",
                                     "collisions@3.0=0", "prioritization errors@3.0=0", "Message transmissions@3.0=0"));
  EXPECT_EQ(observer->tournaments(), 2);
  EXPECT_EQ(observer->errorTournamentCount(), 1);
}

// With no tournament open, endTournament leaves the collision and error flags set, records nothing
// and counts nothing.
TEST_F(ObserverTest, EndWithoutOpenTournamentKeepsTheFlags) {
  observer->reportCollision();
  observer->reportPrioritizationError();
  observer->endTournament();
  EXPECT_TRUE(observer->wasCollisionSeen());
  EXPECT_TRUE(observer->wasPrioErrorSeen());
  EXPECT_TRUE(results.records.empty());
  EXPECT_EQ(observer->tournaments(), 0);
}

TEST_F(ObserverTest, FinishPrintsTheSummaryAndRecordsTheScalars) {
  TextSink sink;
  kit::mout.setSink(&sink);
  observer->reportTransmission();
  observer->reportCollision();
  observer->startTournament();
  advanceClockTo(12.5);
  observer->endTournament();
  // The duration printed is 12.5 because the clock was last moved to 12.5; a collision alone, with
  // 0 prioritization errors, is enough to make an error tournament.
  kit::simulation.callFinish();

  EXPECT_EQ(sink.text,
            "duration (s): 12.5\n"
            "total transmitted messages: 1\n"
            "total tournaments: 1\n"
            "error tournaments: 1\n"
            "prioritization errors: 0\n"
            "collisions: 1\n");
  std::vector<std::string> scalars;
  for (const auto& s : results.scalars) {
    EXPECT_EQ(s.modulePath, "observer");
    // std::to_string prints six decimals, and the scalar names keep their trailing ": ", as the
    // expected list shows.
    scalars.push_back(s.name + "=" + std::to_string(s.value));
  }
  EXPECT_THAT(scalars, ::testing::ElementsAre("duration (s)=12.500000", "total transmitted messages: =1.000000",
                                              "total tournaments: =1.000000", "error tournaments: =1.000000",
                                              "prioritization errors: =0.000000", "collisions: =1.000000"));
}

}  // namespace
