// The key table: the reference manual documents exactly its keys, each in
// its section with its type and default; a key's name is filled as its
// readers ask; and the store refuses to read a key as another type.
#include "run/config/ConfigKeys.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "run/config/Config.h"
#include "tests/run/config/ConfigTest_helper.h"

namespace run {
namespace {

struct Documented {
  std::string type;
  std::string defaultValue;
};
using SectionAndName = std::pair<std::string, std::string>;

// The cells of a table row "| a | b |", trimmed.
std::vector<std::string> cellsOf(const std::string& row) {
  std::vector<std::string> cells;
  std::string body = row.substr(2, row.size() - 4);  // without "| " and " |"
  size_t from = 0;
  for (size_t bar; (bar = body.find(" | ", from)) != std::string::npos; from = bar + 3)
    cells.push_back(body.substr(from, bar - from));
  cells.push_back(body.substr(from));
  return cells;
}

// The code spans of a cell: "`a`, `b`" gives a and b.
std::vector<std::string> codeSpansOf(const std::string& cell) {
  std::vector<std::string> spans;
  for (size_t open = cell.find('`'); open != std::string::npos; open = cell.find('`', open)) {
    const size_t close = cell.find('`', open + 1);
    spans.push_back(cell.substr(open + 1, close - open - 1));
    open = close + 1;
  }
  return spans;
}

// "a, b" split in n parts when it has exactly n, else the whole text n times:
// a row of several keys gives their defaults in that order.
std::vector<std::string> defaultsFor(const std::string& cell, size_t n) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t comma; (comma = cell.find(", ", from)) != std::string::npos; from = comma + 2)
    parts.push_back(cell.substr(from, comma - from));
  parts.push_back(cell.substr(from));
  return parts.size() == n ? parts : std::vector<std::string>(n, cell);
}

// The keys of the tables under "## Configuration keys", by section ("any"
// under "### Any section", whose table has neither type nor default).
std::map<SectionAndName, Documented> documentedKeys(std::istream& reference) {
  std::map<SectionAndName, Documented> keys;
  std::string line, section;
  bool inKeys = false;
  while (std::getline(reference, line)) {
    if (line.rfind("## ", 0) == 0) inKeys = line == "## Configuration keys";
    if (!inKeys) continue;
    if (line.rfind("### Section [", 0) == 0) section = line.substr(13, line.find(']') - 13);
    if (line == "### Any section") section = kAnySection;
    if (line.rfind("| `", 0) != 0) continue;
    const std::vector<std::string> cells = cellsOf(line);
    const std::vector<std::string> names = codeSpansOf(cells[0]);
    const bool typed = section != kAnySection;
    const std::vector<std::string> defaults = defaultsFor(typed ? cells.at(2) : "", names.size());
    for (size_t i = 0; i < names.size(); ++i)
      keys[{section, names[i]}] = Documented{typed ? cells.at(1) : "", defaults[i]};
  }
  return keys;
}

TEST(ConfigKeysTest, TheReferenceDocumentsEveryKeyOfTheTableAndNoOther) {
  std::ifstream reference(std::string(ZORVIN_SOURCE_DIR) + "/docs/reference.md");
  ASSERT_TRUE(reference) << "docs/reference.md not found";
  std::map<SectionAndName, Documented> documented = documentedKeys(reference);
  for (const ConfigKey& k : configKeys()) {
    const std::string name(k.name);
    auto it = documented.find({std::string(k.section), name});
    if (it == documented.end()) {
      ADD_FAILURE() << "[" << k.section << "] " << name << " is not in docs/reference.md";
      continue;
    }
    if (k.section != kAnySection) {
      EXPECT_EQ(it->second.type, keyTypeName(k.type)) << name;
      EXPECT_EQ(it->second.defaultValue, k.defaultValue) << name;
    }
    EXPECT_FALSE(k.meaning.empty()) << name;
    documented.erase(it);
  }
  for (const auto& [key, doc] : documented)
    ADD_FAILURE() << "docs/reference.md documents [" << key.first << "] " << key.second << ", which no key reads";
}

// The parser above on a small reference: a wrong parse would let the real
// comparison pass on nothing.
TEST(ConfigKeysTest, ReferenceTablesAreReadPerSectionWithTypeAndDefault) {
  std::istringstream markdown(
      "## Configuration files\n"
      "| `not-a-key` | string | x | start-up | y | z |\n"
      "## Configuration keys\n"
      "### Section [General]\n"
      "| key | type | default | read | what it does | bad value |\n"
      "|---|---|---|---|---|---|\n"
      "| `a`, `b` | boolean | false, true | start-up | the text `c` is no key | - |\n"
      "| `seed-<k>-mt` | integer | k + run, in order | per run | x | y |\n"
      "### Any section\n"
      "| `old` | obsolete |\n"
      "## Model parameters\n"
      "| `ZorvinNet.numNodes` | x |\n");
  const std::map<SectionAndName, Documented> keys = documentedKeys(markdown);
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_EQ(keys.at({"General", "a"}).defaultValue, "false");
  EXPECT_EQ(keys.at({"General", "b"}).defaultValue, "true");
  EXPECT_EQ(keys.at({"General", "b"}).type, "boolean");
  EXPECT_EQ(keys.at({"General", "seed-<k>-mt"}).defaultValue, "k + run, in order");
  EXPECT_EQ(keys.count({"any", "old"}), 1u);
}

TEST(ConfigKeysTest, NamesFillTheirPlaceholdersInOrder) {
  EXPECT_EQ(KeyName(Key::SimTimeLimit).text(), "sim-time-limit");
  EXPECT_EQ(KeyName(Key::SeedLcg32, {"3"}).text(), "seed-3-lcg32");
  EXPECT_EQ(KeyName(Key::VectorInterval, {"Net.observer", "collisions"}).text(), "Net.observer.collisions.interval");
  EXPECT_EQ(KeyName(Key::Parameter, {"Net.numNodes"}).text(), "Net.numNodes");
  EXPECT_THROW(KeyName(Key::ModuleOutput), std::logic_error);  // a placeholder left open
  EXPECT_THROW(KeyName(Key::Network, {"x"}), std::logic_error);
}

TEST(ConfigKeysTest, TheStoreReadsAKeyOnlyAsItsTypeAndInItsSection) {
  testing::TempDir dir;
  Config config;
  testing::readIni(config, dir,
                   "[General]\nnetwork = N\nsim-time-limit = 2s\n**.rng-1 = 3\n"
                   "[Console]\nnetwork = C\n[Run 1]\nnetwork = R\n");
  EXPECT_EQ(config.getString(Key::Network, ""), "N");
  EXPECT_EQ(config.getString(runSectionName(1), Key::Network, ""), "R");
  EXPECT_EQ(config.getTime(Key::SimTimeLimit, 0), 2.0);
  EXPECT_THROW(config.getBool(Key::Network, false), std::logic_error);
  EXPECT_THROW(config.getString(Key::SimTimeLimit, ""), std::logic_error);
  const std::vector<Config::SuffixMatch> rng = config.findWithSuffix(Key::ModuleRng, "Net.node[0]");
  ASSERT_EQ(rng.size(), 1u);
  EXPECT_EQ(rng[0].suffix, "1");
}

}  // namespace
}  // namespace run
