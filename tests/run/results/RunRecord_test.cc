// The parts of a run record: JSON text that stays one line and reads back
// as written, the configuration entries each run read itself, the entries
// behind the seeds and the stream mappings, and the record file's key, name
// and appending.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "kit/Error.h"
#include "run/config/Config.h"
#include "run/config/FileDigest.h"
#include "run/config/RngSetup.h"
#include "run/results/JsonWriter.h"
#include "run/results/RngMapSummary.h"
#include "run/results/RunRecordFile.h"
#include "tests/run/config/ConfigTest_helper.h"
#include "tests/run/results/ResultFiles_helper.h"

namespace run {
namespace {

using resultfiles::loadConfig;
using resultfiles::ScratchDir;
using testing::readIni;
using testing::Store;
using testing::TempDir;

TEST(JsonWriterTest, ValuesAsJsonReadsThem) {
  struct Case {
    std::string what;
    std::string (*write)();
    std::string json;
  };
  const Case cases[] = {
      {"escapes",
       [] {
         return JsonWriter()
             .value(
                 "a\"b\\c\nd\te\x01"
                 "f")
             .text();
       },
       R"("a\"b\\c\nd\te\u0001f")"},
      {"bytes beyond ASCII as they are", [] { return JsonWriter().value("\xc3\xa9").text(); }, "\"\xc3\xa9\""},
      {"shortest double", [] { return JsonWriter().value(0.1).text(); }, "0.1"},
      {"a third", [] { return JsonWriter().value(1.0 / 3).text(); }, "0.3333333333333333"},
      {"small double", [] { return JsonWriter().value(1e-7).text(); }, "1e-07"},
      {"no infinity in JSON", [] { return JsonWriter().value(-std::numeric_limits<double>::infinity()).text(); },
       "\"-inf\""},
      {"no NaN in JSON", [] { return JsonWriter().value(std::nan("")).text(); }, "\"nan\""},
      {"integers", [] { return JsonWriter().value(-4294967296LL).text(); }, "-4294967296"},
      {"nesting and commas",
       [] {
         JsonWriter j;
         j.beginObject().key("a").beginArray().value(1).value(true).beginObject().key("b").null().endObject();
         j.endArray().field("c", "x").key("d").beginObject().endObject().endObject();
         return j.text();
       },
       R"({"a":[1,true,{"b":null}],"c":"x","d":{}})"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.write(), c.json) << c.what;
}

// Well-formed UTF-8 passes as it is; every byte of no well-formed sequence
// becomes \udcXX, in keys as in values, so the line is UTF-8 again.
TEST(JsonWriterTest, BytesOfNoUtf8SequenceAsLoneSurrogateEscapes) {
  const std::pair<std::string, std::string> cases[] = {
      {"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xef\xbf\xbf\xf4\x8f\xbf\xbf\x7f",
       "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xef\xbf\xbf\xf4\x8f\xbf\xbf\x7f"},
      {"a\x80z", R"(a\udc80z)"},  // stray continuation byte
      {"\xc3", R"(\udcc3)"},      // cut at the end
      {"\xe2\x82"
       "A",
       R"(\udce2\udc82A)"},                                                     // cut before a letter
      {"\xc0\xaf\xe0\x80\xaf", R"(\udcc0\udcaf\udce0\udc80\udcaf)"},            // overlong forms
      {"\xed\xa0\x80", R"(\udced\udca0\udc80)"},                                // an encoded surrogate
      {"\xf4\x90\x80\x80\xf5\xff", R"(\udcf4\udc90\udc80\udc80\udcf5\udcff)"},  // above U+10FFFF
      {"\xff\xc3\xa9", "\\udcff\xc3\xa9"},                                      // text resumes at once
  };
  for (const auto& [bytes, escaped] : cases) {
    EXPECT_EQ(JsonWriter().value(bytes).text(), "\"" + escaped + "\"") << escaped;
    EXPECT_EQ(JsonWriter().beginObject().field(bytes, 1).endObject().text(), "{\"" + escaped + "\":1}");
  }
}

TEST(FileDigestTest, KnownDigestsAndAnUnreadableFile) {
  TempDir dir;
  EXPECT_EQ(sha256OfFile(dir.write("abc", "abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256OfFile(dir.write("empty", "")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // Longer than one read block.
  EXPECT_EQ(sha256OfFile(dir.write("big", std::string(1000000, 'a'))),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  EXPECT_EQ(sha256OfFile(dir.path() + "/missing"), "");
  EXPECT_EQ(sha256OfBytes("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256OfBytes(std::string(1000000, 'a')),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// The keys of the entries run `runNumber` may read, each with "+" when the
// run read it: "network+".
std::vector<std::string> readsOf(const Config& config, int runNumber) {
  std::vector<std::string> keys;
  for (const Config::Entry* e : config.entriesOfRun(runNumber))
    keys.push_back(std::string(e->key) + (config.readInRun(*e) ? "+" : ""));
  return keys;
}

std::vector<std::string> keysOf(const std::vector<const Config::Entry*>& entries) {
  std::vector<std::string> keys;
  for (const Config::Entry* e : entries) keys.push_back(std::string(e->key));
  return keys;
}

TEST(ReadRecordTest, WhatEachRunReadItselfBesideTheUsageRecord) {
  TempDir dir;
  Store config;
  readIni(config, dir,
          "[General]\nnetwork = N\nnum-rngs = 1\nunread = 1\neventlog-file = x.elog\n"
          "[Run 1]\nsim-time-limit = 1s\n[Run 2]\nsim-time-limit = 2s\n");
  config.getInt("General", "num-rngs", 1);  // a start-up lookup for every run
  {
    // At start-up, on behalf of run 2 (the check of the output file).
    Config::LookupsForOtherRuns forOthers(config);
    config.getString("Run 2", "General", "eventlog-file", "");
  }
  config.beginRun();
  config.getString("Run 1", "General", "network", "");
  config.getTime("Run 1", "General", "sim-time-limit", 0);
  EXPECT_EQ(readsOf(config, 1),
            (std::vector<std::string>{"network+", "num-rngs+", "unread", "eventlog-file", "sim-time-limit+"}));
  // The warnings stay as they were: the check's lookup counts as a use.
  EXPECT_EQ(keysOf(config.unusedEntries(1)), (std::vector<std::string>{"unread"}));

  config.beginRun();
  config.getTime("Run 2", "General", "sim-time-limit", 0);
  config.getString("Run 2", "General", "eventlog-file", "");
  EXPECT_EQ(readsOf(config, 2),
            (std::vector<std::string>{"network", "num-rngs+", "unread", "eventlog-file+", "sim-time-limit+"}));
  EXPECT_EQ(config.entriesOfRun(2).back()->rawValue, "2s");  // run 1's section is not run 2's
  EXPECT_EQ(keysOf(config.unusedEntries(2)), (std::vector<std::string>{"network", "unread"}));

  // A run's lookups made for another run do not count for it either.
  config.beginRun();
  {
    Config::LookupsForOtherRuns forOthers(config);
    config.getString("Run 3", "General", "network", "");
  }
  EXPECT_EQ(readsOf(config, 3), (std::vector<std::string>{"network", "num-rngs+", "unread", "eventlog-file"}));
  EXPECT_EQ(keysOf(config.unusedEntries(3)), (std::vector<std::string>{"unread"}));
}

TEST(StreamSeedsTest, EachStreamsSeedAndTheEntryThatSetIt) {
  TempDir dir;
  Store config;
  readIni(config, dir, "[General]\nseed-1-mt = 42\nseed-*-mt =\n[Run 3]\nseed-0-mt = 7\n");
  std::ostringstream out;
  std::vector<StreamSeed> seeds = {{99, "stale", nullptr}};
  createRngs(config, 3, "MersenneTwister", 3, out, &seeds);
  ASSERT_EQ(seeds.size(), 3u);
  // Stream 2's lookup finds the pattern, whose empty value leaves the
  // automatic seed.
  const struct {
    uint32_t seed;
    std::string key;
    int line;  // of the entry that set it; 0: automatic
  } expected[] = {{7, "seed-0-mt", 5}, {42, "seed-1-mt", 2}, {2 + 3 * 3, "seed-2-mt", 0}};
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(seeds[k].seed, expected[k].seed) << k;
    EXPECT_EQ(seeds[k].key, expected[k].key) << k;
    EXPECT_EQ(seeds[k].entry != nullptr ? seeds[k].entry->line : 0, expected[k].line) << k;
  }
}

TEST(RngMapSummaryTest, ModuleVectorsFoldedPerEntry) {
  TempDir dir;
  Store config;
  readIni(config, dir, "[General]\n**.node[{0..1}].pos.rng-0 = 1\n**.pos.rng-0 = 2\n**.pos.rng-3 = 0\n");
  RngMapSummary summary;
  for (const char* path : {"Net.node[0].pos", "Net.node[1].pos", "Net.node[2].pos", "Net.node[12].pos", "Net.pos"}) {
    std::vector<const Config::Entry*> sources;
    const std::vector<int> table = moduleRngMap(config, path, 3, &sources);
    summary.note(path, table, sources);
  }
  std::vector<std::string> lines;
  for (const RngMapSummary::Line& l : summary.lines())
    lines.push_back(
        kit::strprintf("%s %d->%d line %d x%zu", l.modules.c_str(), l.local, l.global, l.entry->line, l.count));
  EXPECT_EQ(lines, (std::vector<std::string>{"Net.node[*].pos 0->1 line 2 x2", "Net.node[*].pos 3->0 line 4 x4",
                                             "Net.node[*].pos 0->2 line 3 x2", "Net.pos 0->2 line 3 x1",
                                             "Net.pos 3->0 line 4 x1"}));
}

TEST(RunRecordFileTest, KeyNameAndOneLinePerRunAppended) {
  ScratchDir dir;
  auto config = loadConfig(dir, "cfg/zorvin.ini",
                           "[General]\noutput-run-record-file = records.json\n"
                           "[Run 2]\noutput-run-record-file =\n[Run 3]\noutput-run-record-file = run3.json\n");
  RunRecordFile file(*config);
  EXPECT_TRUE(file.recordsRun(1));
  EXPECT_FALSE(file.recordsRun(2));  // an empty value turns the record off
  // Relative to the ini file that holds the entry, as every result file.
  EXPECT_EQ(file.fileNameFor(1), dir.path("cfg/records.json"));
  EXPECT_EQ(file.fileNameFor(3), dir.path("cfg/run3.json"));

  for (int pass = 0; pass < 2; ++pass) {
    file.startRun(1);
    file.record().network = "N";
    ASSERT_TRUE(file.recording());
    file.endRun();
    EXPECT_FALSE(file.recording());
  }
  file.endRun();  // nothing started: nothing written
  const std::string text = dir.read("cfg/records.json");
  std::istringstream lines(text);
  int n = 0;
  for (std::string line; std::getline(lines, line); ++n) {
    EXPECT_EQ(line.rfind("{\"format\":1,\"program\":{\"name\":\"zorvinsim\",\"version\":\"" ZORVIN_VERSION "\"},"
                         "\"run\":1,\"network\":\"N\",",
                         0),
              0u)
        << line;
    EXPECT_EQ(line.back(), '}');
  }
  EXPECT_EQ(n, 2);
  EXPECT_EQ(text.back(), '\n');
}

// The digest of each file is that of the bytes the store parsed (includes
// too, continued and long lines whole): a file edited after it was
// read keeps the digest of what the run used.
TEST(RunRecordFileTest, DigestsAreOfTheBytesParsedNotOfTheFileAtTheEnd) {
  ScratchDir dir;
  const std::string included = "[Parameters]\nNet.a = \\\n  1\nNet.b = " + std::string(1000, 'x') + "\n";
  dir.write("inc/part.ini", included);
  auto config = loadConfig(dir, "zorvin.ini", "[General]\noutput-run-record-file = r.json\ninclude inc/part.ini\n");
  ASSERT_EQ(config->files().size(), 2u);
  EXPECT_EQ(config->files()[1].sha256, sha256OfBytes(included));
  dir.write("inc/part.ini", "[Parameters]\nNet.a = 2\n");
  RunRecordFile file(*config);
  file.startRun(1);
  file.endRun();
  const std::string record = dir.read("r.json");
  EXPECT_NE(record.find("\"sha256\":\"" + sha256OfBytes(included) + "\""), std::string::npos) << record;
  EXPECT_EQ(record.find(sha256OfFile(dir.path("inc/part.ini"))), std::string::npos) << record;
  EXPECT_EQ(config->files()[0].sha256, sha256OfFile(dir.path("zorvin.ini")));
}

TEST(RunRecordFileTest, WithoutTheKeyNoRunRecords) {
  ScratchDir dir;
  auto config = loadConfig(dir, "zorvin.ini", "[General]\nnetwork = N\n");
  RunRecordFile file(*config);
  EXPECT_FALSE(file.recordsRun(1));
  for (const Config::Entry* e : config->entriesOfRun(1)) EXPECT_FALSE(config->readInRun(*e));  // nothing found
}

}  // namespace
}  // namespace run
