// The event-log writer driven through its recorder interface, with the
// kit's own hooks kept out (they are the kit tests' concern): the records
// byte for byte, the escapes, the recording intervals at their edges and
// the file's life cycle.
#include "run/results/EventLogFile.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kit/Message.h"
#include "kit/Module.h"
#include "kit/ModuleType.h"
#include "kit/Simulation.h"
#include "tests/run/results/ResultFiles_helper.h"

namespace {

using resultfiles::errorOf;
using resultfiles::loadConfig;
using resultfiles::ScratchDir;
using run::EventLogFile;

// A simple module that deletes any message it is handed, registered as LogLeaf so the network can
// have a leaf.
class Leaf : public kit::SimpleModule {
 public:
  void handleMessage(kit::Message* msg) override { delete msg; }
};
// A compound module with no behaviour of its own, registered as LogBox for both the network and
// the node.
class Box : public kit::CompoundModule {};

// A network Net { node[0] { mac } }, and messages scheduled in the kit so
// that they carry an arrival module, time and sender.
class EventLogFileTest : public ::testing::Test {
 protected:
  // Both types are registered before each test, and any network left in the global kit::simulation
  // is deleted so that the new one can be built.
  void SetUp() override {
    kit::registerModuleType("LogLeaf", kit::createModuleOf<Leaf>);
    kit::registerModuleType("LogBox", kit::createModuleOf<Box>);
    kit::simulation.deleteNetwork();
  }
  // The test owns every message made by sent(). They are deleted before the network they were
  // scheduled for is torn down.
  void TearDown() override {
    for (kit::Message* m : messages) delete m;
    kit::simulation.deleteNetwork();
  }

  // Starts the run; the log is not the kit's recorder, the test tells it
  // what happens.  Then builds the network and tells the log of each module.
  void start(EventLogFile& log, int runNumber) {
    // startRun comes first so that the run line and the config lines head the file, before any
    // module record.
    log.startRun(runNumber, "LogNet");
    net = kit::ModuleType::get("LogBox")->create("Net", nullptr);
    // The two numbers make node an indexed element under net, which gives the full name
    // Net.node[0] seen in the expected records.
    node = kit::ModuleType::get("LogBox")->create("node", net, 1, 0);
    mac = kit::ModuleType::get("LogLeaf")->create("mac", node);
    // Modules are reported parent before child, so each module line names a parent id that has
    // already been written.
    for (const kit::Module* m : {net, node, mac}) log.moduleCreated(*m);
  }
  // A message sent by `from` at `sendTime` to arrive at `to` at `arrival`.
  kit::Message* sent(EventLogFile& log, const char* name, int kind, kit::Module* from, kit::Module* to, double sendTime,
                     double arrival) {
    auto* m = new kit::Message(name, kind);
    messages.push_back(m);
    // Scheduling in the kit gives the message its arrival module, arrival time and sender id,
    // which the send and event records read back. The send time is passed separately to
    // messageSent.
    kit::simulation.schedule(m, arrival, to, nullptr, from->id());
    log.messageSent(*m, sendTime);
    return m;
  }

  ScratchDir dir;
  kit::Module* net = nullptr;
  kit::Module* node = nullptr;
  kit::Module* mac = nullptr;
  std::vector<kit::Message*> messages;
};

TEST_F(EventLogFileTest, RecordsByteForByteWithEscapes) {
  auto config = loadConfig(dir, "zorvin.ini",
                           "[General]\nnetwork = LogNet\nrecord-eventlog = true\neventlog-file = run.elog\n"
                           "[Run 2]\nsim-time-limit = 2s\n"
                           "[Run 1]\nsim-time-limit = 1s\n"
                           "[Parameters]\nNet.name = \"x\"\nNet.path = a\\b \"q\"\tz\n");
  // 12 is the precision for times and fact values. The expected config records hold [General],
  // [Run 1] and [Parameters] but not [Run 2], because this is run 1.
  EventLogFile log(*config, 12);
  start(log, 1);
  EXPECT_EQ(log.fileName(), dir.path("run.elog"));
  const std::string ids[3] = {std::to_string(net->id()), std::to_string(node->id()), std::to_string(mac->id())};
  // A display string set before any event is still written.
  log.displayStringSet(*node, "p=123.456000,78.900000;i=misc/node_vs");
  kit::Message* timer = sent(log, "MSG_TIMER", 12, mac, mac, 0, 0);
  log.eventBegins(0, 0, *mac, *timer);
  // The name holds a tab, quotes, a backslash, a newline and non-ASCII bytes. In the expected text
  // the first four are written as backslash escapes, and the non-ASCII bytes pass through
  // unchanged.
  kit::Message* odd = sent(log, "tab\there \"q\" back\\slash\nZ\xc3\xbcrich", 23, mac, node, 0, 0.000196711917205);
  log.bubble(*node, "0[0.000197] Message from \"remote\" node");
  log.displayStringSet(*node, "p=1,2");
  // An int, a bare word, a time cut to 12 significant digits (0.000123456789012345 is written as
  // 0.000123456789012) and 65535. Words are written without quotes.
  const kit::FactField fields[] = {-3, "dominant", kit::FactField::at(0.000123456789012345), 65535};
  log.fact(0.5, *mac, "bit", fields);
  // A fact with no fields is written as just its name, time and module id.
  log.fact(0.5, *net, "open", {});
  log.eventBegins(1, 0.000196711917205, *node, *odd);
  // runEnded writes the end record with the event count and final time; endRun then stops
  // recording.
  log.runEnded(2, 0.5);
  log.endRun();
  // As the expected text shows, a send record is: message number, kind, sender id, arrival module
  // id, arrival time, quoted name. An event record is: event number, time, module id, message
  // number, kind, sender id, send time, quoted name.
  EXPECT_EQ(dir.read("run.elog"),
            "elog 2\n"
            "run 1 \"LogNet\"\n"
            "config \"General\" \"network\" \"LogNet\"\n"
            "config \"General\" \"record-eventlog\" \"true\"\n"
            "config \"General\" \"eventlog-file\" \"run.elog\"\n"
            "config \"Run 1\" \"sim-time-limit\" \"1s\"\n"
            "config \"Parameters\" \"Net.name\" \"\\\"x\\\"\"\n"
            "config \"Parameters\" \"Net.path\" \"a\\\\b \\\"q\\\"\\tz\"\n"
            "module " +
                ids[0] +
                " -1 \"Net\" \"LogBox\"\n"
                "module " +
                ids[1] + " " + ids[0] +
                " \"Net.node[0]\" \"LogBox\"\n"
                "module " +
                ids[2] + " " + ids[1] +
                " \"Net.node[0].mac\" \"LogLeaf\"\n"
                "display " +
                ids[1] +
                " \"p=123.456000,78.900000;i=misc/node_vs\"\n"
                "send 0 12 " +
                ids[2] + " " + ids[2] +
                " 0 \"MSG_TIMER\"\n"
                "event 0 0 " +
                ids[2] + " 0 12 " + ids[2] +
                " 0 \"MSG_TIMER\"\n"
                "send 1 23 " +
                ids[2] + " " + ids[1] +
                " 0.000196711917205"
                " \"tab\\there \\\"q\\\" back\\\\slash\\nZ\xc3\xbcrich\"\n"
                "bubble " +
                ids[1] +
                " \"0[0.000197] Message from \\\"remote\\\" node\"\n"
                "display " +
                ids[1] +
                " \"p=1,2\"\n"
                "bit 0.5 " +
                ids[2] +
                " -3 dominant 0.000123456789012 65535\n"
                "open 0.5 " +
                ids[0] +
                "\n"
                "event 1 0.000196711917205 " +
                ids[1] + " 1 23 " + ids[2] +
                " 0"
                " \"tab\\there \\\"q\\\" back\\\\slash\\nZ\xc3\xbcrich\"\n"
                "end 2 0.5\n");
}

TEST_F(EventLogFileTest, TimesHaveTheVectorFilesPrecision) {
  auto config = loadConfig(dir, "zorvin.ini", "[General]\nrecord-eventlog = true\neventlog-file = run.elog\n");
  // Precision 3 leaves 12.5 and 1e-05 unchanged and cuts the send time 0.123456 to 0.123 in the
  // event record.
  EventLogFile log(*config, 3);
  start(log, 1);
  // sent() runs while the arguments of eventBegins are evaluated, so the send record precedes the
  // event record.
  log.eventBegins(7, 12.5, *mac, *sent(log, "m", 0, mac, mac, 0.123456, 12.5));
  log.runEnded(8, 1e-5);
  log.endRun();
  const std::string text = dir.read(log.fileName());
  const std::string mid = std::to_string(mac->id());
  EXPECT_NE(text.find("\nsend 0 0 " + mid + " " + mid +
                      " 12.5 \"m\"\n"
                      "event 7 12.5 " +
                      mid + " 0 0 " + mid +
                      " 0.123 \"m\"\n"
                      "end 8 1e-05\n"),
            std::string::npos)
      << text;
}

// Events at times around the edges of "1..2, 3..3, 5..": each sends a
// message, sets a display string, shows a bubble and reports a fact.  Only
// the events in a window are written, each with its own lines; the head
// names the windows, the set-up and the end are always written, and an
// event in a window knows when its message was sent even if that was
// during an event left out.
TEST_F(EventLogFileTest, RecordingIntervalsKeepTheEventsInsideTheirInclusiveBounds) {
  auto config = loadConfig(dir, "zorvin.ini",
                           "[General]\nrecord-eventlog = true\neventlog-file = run.elog\n"
                           "eventlog-recording-intervals = 1..2, 3..3,5..\n");
  EventLogFile log(*config, 12);
  start(log, 1);
  // Set before any event, so it must be written whatever the windows say.
  log.displayStringSet(*node, "set-up");
  kit::Message* next = sent(log, "m", 0, mac, mac, 0, 0.5);
  // The times straddle each bound: 0.999 and 2.001 just outside 1..2, 3.001 just after 3..3, and
  // 4.999 just before 5.
  const double times[] = {0.5, 0.999, 1, 2, 2.001, 3, 3.001, 4.999, 5, 100};
  long number = 0;
  for (double t : times) {
    log.eventBegins(number++, t, *mac, *next);
    // std::to_string gives six decimals; the first five characters make labels such as "1.000" and
    // "100.0".
    const std::string label = std::to_string(t).substr(0, 5);
    log.displayStringSet(*mac, label);
    log.bubble(*mac, label.c_str());
    const kit::FactField seven[] = {7};
    log.fact(t, *mac, "tick", seven);
    // Each event sends the next event's message at its own time t, to arrive at t + 1, so event
    // N's send time is event N-1's time.
    next = sent(log, "m", 0, mac, mac, t, t + 1);
  }
  // After the loop number is 10, the count of events begun, which the end record must carry.
  log.runEnded(number, 101);
  log.endRun();

  std::vector<std::string> events;
  std::vector<std::string> sets;
  std::vector<std::string> windows;
  std::vector<std::string> facts;
  size_t sends = 0;
  std::istringstream text(dir.read(log.fileName()));
  // The first word classifies each line. Event lines are cut before the quoted name, display and
  // bubble lines keep only their quoted text, and tick lines are cut at the first space after
  // index 5, which leaves the name and time.
  for (std::string line; std::getline(text, line);) {
    const std::string word = line.substr(0, line.find(' '));
    if (word == "event") events.push_back(line.substr(0, line.find(" \"")));
    if (word == "display" || word == "bubble") sets.push_back(word + " " + line.substr(line.find('"')));
    if (word == "send") ++sends;
    if (word == "window") windows.push_back(line);
    if (word == "tick") facts.push_back(line.substr(0, line.find(' ', 5)));
  }
  // An open-ended interval is written with its start alone.
  EXPECT_EQ(windows, (std::vector<std::string>{"window 1 2", "window 3 3", "window 5"}));
  // Facts at 0.5, 0.999, 2.001, 3.001 and 4.999 fall outside every window and are dropped.
  EXPECT_EQ(facts, (std::vector<std::string>{"tick 1", "tick 2", "tick 3", "tick 5", "tick 100"}));
  const std::string m = std::to_string(mac->id());
  // Event N's message was sent by event N-1, at that event's time.
  EXPECT_EQ(events, (std::vector<std::string>{
                        "event 2 1 " + m + " 2 0 " + m + " 0.999",
                        "event 3 2 " + m + " 3 0 " + m + " 1",
                        "event 5 3 " + m + " 5 0 " + m + " 2.001",
                        "event 8 5 " + m + " 8 0 " + m + " 4.999",
                        "event 9 100 " + m + " 9 0 " + m + " 5",
                    }));
  EXPECT_EQ(sets, (std::vector<std::string>{
                      "display \"set-up\"",
                      "display \"1.000\"",
                      "bubble \"1.000\"",
                      "display \"2.000\"",
                      "bubble \"2.000\"",
                      "display \"3.000\"",
                      "bubble \"3.000\"",
                      "display \"5.000\"",
                      "bubble \"5.000\"",
                      "display \"100.0\"",
                      "bubble \"100.0\"",
                  }));
  // The set-up's send, then one per written event.
  EXPECT_EQ(sends, 1u + events.size());
  // The end record is written with the full count of 10 events, not the 5 that were written.
  EXPECT_NE(text.str().find("\nend 10 101\n"), std::string::npos);
}

TEST_F(EventLogFileTest, MalformedIntervalsAreRefusedBeforeTheOldLogIsTouched) {
  struct Case {
    const char* value;
    const char* message;
  } cases[] = {
      {"1..2,3", "Error in event log recording interval eventlog-recording-intervals=1..2,3 -- contains no `..'"},
      {"1..2,", "Error in event log recording interval eventlog-recording-intervals=1..2, -- contains no `..'"},
      {"1..x", "Error in event log recording interval eventlog-recording-intervals=1..x"},
  };
  // A previous log that no failing startRun may change.
  dir.write("zorvin.elog", "old");
  // The default log name is resolved against the working directory, so the root becomes the
  // working directory to place it in dir.
  resultfiles::WorkingDirectory cwd(dir.root());
  for (const Case& c : cases) {
    auto config =
        loadConfig(dir, "zorvin.ini",
                   std::string("[General]\nrecord-eventlog = true\neventlog-recording-intervals = ") + c.value + "\n");
    EventLogFile log(*config, 12);
    // A missing `..' and an empty item after a trailing comma get the "contains no" suffix; an
    // item with an unreadable bound gets the message alone. startRun must fail before it opens
    // anything.
    EXPECT_EQ(errorOf([&] { log.startRun(1, "LogNet"); }), c.message);
    EXPECT_FALSE(log.recording());
    EXPECT_EQ(dir.read("zorvin.elog"), "old");
  }
}

TEST_F(EventLogFileTest, EachRecordingRunReplacesItsFileAndOtherRunsTouchNone) {
  auto config = loadConfig(dir, "cfg/zorvin.ini",
                           "[General]\nrecord-eventlog = false\n"
                           "[Run 2]\nrecord-eventlog = true\neventlog-file = run2.elog\n"
                           "[Run 3]\nrecord-eventlog = true\n");
  resultfiles::WorkingDirectory cwd(dir.root());
  dir.write("zorvin.elog", "old");
  dir.write("cfg/run2.elog", "old");
  EventLogFile log(*config, 12);
  // [General] disables recording, so run 1 neither records nor touches either old file.
  log.startRun(1, "LogNet");
  EXPECT_FALSE(log.recording());
  EXPECT_EQ(dir.read("zorvin.elog"), "old");
  log.startRun(2, "LogNet");
  EXPECT_TRUE(log.recording());
  // An eventlog-file named in a run section is resolved against the ini file's directory, cfg/.
  EXPECT_EQ(log.fileName(), dir.path("cfg/run2.elog"));
  log.endRun();
  // endRun stops recording, so a later run must start its own file.
  EXPECT_FALSE(log.recording());
  log.startRun(3, "LogNet");
  log.endRun();
  // With no eventlog-file, the name is the ini base name with .elog, zorvin.ini giving
  // zorvin.elog, left relative to the working directory.
  EXPECT_EQ(log.fileName(), "zorvin.elog");
  // Fourteen bytes cover the version line and the start of the run line, showing each file was
  // replaced rather than appended to "old".
  EXPECT_EQ(dir.read("zorvin.elog").substr(0, 14), "elog 2\nrun 3 \"");
  EXPECT_EQ(dir.read("cfg/run2.elog").substr(0, 14), "elog 2\nrun 2 \"");
}

}  // namespace
