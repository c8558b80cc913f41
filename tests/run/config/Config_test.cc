/*
 * Tests the configuration store Config. Reading turns ini text into entries with key, value, raw
 * value and line, reports malformed lines, limits line length, joins continued lines and follows
 * includes. Lookups let the first match in store order win, with the run section searched before a
 * fallback section, and command-line overrides standing before every file entry. Further tests
 * cover usage records per run, typed conversions of values (bool, int, real, time, file names) and
 * include cycles. Two helpers reduce a read to its error text and a run's unused entries to
 * comparable strings.
 */
#include "run/config/Config.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "kit/Error.h"
#include "run/config/ConfigWarnings.h"
#include "tests/error_text.h"
#include "tests/run/config/ConfigTest_helper.h"

namespace run {
namespace {

using testing::CapturedStream;
using testing::FakeUserInterface;
using testing::readIni;
using testing::Store;
using testing::TempDir;

// A NUL byte, to splice into texts.
const std::string kNul(1, '\0');

// The text of the error that reading `text` raises ("" when it reads).
std::string readError(const std::string& text, std::string* pathOut = nullptr) {
  // Each call uses a fresh directory and store, so no earlier text affects the result. As the
  // callers' comparisons show, errorOf yields "<no error>" when readFile returns normally.
  TempDir dir;
  Store config;
  FakeUserInterface ui;
  config.setUserInterface(&ui);
  std::string path = dir.write("t.ini", text);
  if (pathOut != nullptr) *pathOut = path;
  return testsupport::errorOf([&] { config.readFile(path); });
}

TEST(ConfigReadTest, EntryForms) {
  struct Case {
    std::string line;
    std::string key;
    std::string value;
    std::string raw;
  };
  const Case cases[] = {
      {"sim-time-limit = 10s ; ten seconds", "sim-time-limit", "10s", "10s"},
      {"x = \"a;b\"", "x", "a;b", "\"a;b\""},
      {"x = \"abc\" trailing # and a comment", "x", "abc", "\"abc\""},
      {"x = \"\"", "x", "", "\"\""},
      {"a b\t = 1", "a b", "1", "1"},
      {"  x=\t 5\t# five", "x", "5", "5"},
      {"x =", "x", "", ""},
      {"**.p = 1 # c", "**.p", "1", "1"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    Store config;
    readIni(config, dir, "[General]\n" + c.line + "\n");
    ASSERT_EQ(config.entries().size(), 1u) << c.line;
    const Config::Entry& e = config.entries()[0];
    EXPECT_EQ(e.key, c.key) << c.line;
    EXPECT_EQ(e.value(), c.value) << c.line;
    EXPECT_EQ(e.rawValue, c.raw) << c.line;
    EXPECT_EQ(e.line, 2) << c.line;
  }
}

TEST(ConfigReadTest, LineFormatErrors) {
  struct Case {
    std::string text;
    int line;
    std::string reason;
  };
  const Case cases[] = {
      {"[General]\n= 1\n", 2, "line must have the form key=value"},
      {"[General]\n  \t= 1\n", 2, "line must have the form key=value"},
      {"[General]\njust words\n", 2, "line must have the form key=value"},
      {"x = 1\n", 1, "no section header (e.g. [General]) seen yet"},
      {"# c\n\n[General\n", 3, "missing ']'"},
      {"[]\n", 1, "section name should not be empty"},
      {"[General]\nx = \"abc\n", 2, "no closing quote"},
      // A NUL byte anywhere but in a comment line: value, quoted value,
      // key, section name, include line, inline comment.
      {std::string("[General]\nx = a") + kNul + "b\n", 2, "a NUL byte (character 0) is not allowed"},
      {std::string("[General]\nx = \"") + kNul + "\"\n", 2, "a NUL byte (character 0) is not allowed"},
      {std::string("[General]\nx") + kNul + "y = 1\n", 2, "a NUL byte (character 0) is not allowed"},
      {std::string("[Gen") + kNul + "eral]\n", 1, "a NUL byte (character 0) is not allowed"},
      {std::string("[General]\ninclude a") + kNul + ".ini\n", 2, "a NUL byte (character 0) is not allowed"},
      {std::string("[General]\nx = 1 ; ") + kNul + "\n", 2, "a NUL byte (character 0) is not allowed"},
  };
  for (const Case& c : cases) {
    std::string path;
    std::string error = readError(c.text, &path);
    EXPECT_EQ(error, kit::strprintf("Error reading `%s' line %d: %s", path.c_str(), c.line, c.reason.c_str()))
        << c.text;
  }
  // A brace error in a key is reported without the file and line prefix.
  EXPECT_EQ(readError("[General]\na{b = 1\n"), "unmatched '}' in expression");
  // Text after a section header's ']' is ignored, and both ';' and '#' start comment lines.
  EXPECT_EQ(readError("[General]\n[General] extra text\n;c\n#c\nx=1\n"), "<no error>");
  // A NUL byte is accepted only inside a comment line.
  EXPECT_EQ(readError(std::string("[General]\n# ") + kNul + " in a comment\n; " + kNul + "\nx=1\n"), "<no error>");
}

TEST(ConfigReadTest, LogicalLineLimitCountsJoinedLines) {
  const std::string head = "[General]\n";
  struct Case {
    std::string body;
    bool accepted;
    int errorLine;
  };
  const Case cases[] = {
      {"x=" + std::string(1022, 'a') + "\n", true, 0},  // 1024 characters
      {"x=" + std::string(1023, 'a') + "\n", false, 2},
      {"x=" + std::string(500, 'a') + "\\\n" + std::string(522, 'b') + "\n", true, 0},
      {"x=" + std::string(500, 'a') + "\\\n" + std::string(523, 'b') + "\n", false, 3},  // last physical line
      {"x=" + std::string(1021, 'a'), true, 0},  // 1023 without a final line end
      {"x=" + std::string(1022, 'a'), false, 2},
  };
  for (const Case& c : cases) {
    std::string path;
    std::string error = readError(head + c.body, &path);
    if (c.accepted) {
      EXPECT_EQ(error, "<no error>") << c.body.size();
    } else {
      EXPECT_EQ(error, kit::strprintf("Error reading `%s' line %d: line too long, sorry", path.c_str(), c.errorLine))
          << c.body.size();
    }
  }
}

TEST(ConfigReadTest, ContinuedLinesJoinAsWrittenAndCountPhysicalLines) {
  TempDir dir;
  Store config;
  readIni(config, dir, "[General]\nx = a\\\n  b\\\r\nc\ny = 2\n");
  ASSERT_EQ(config.entries().size(), 2u);
  EXPECT_EQ(config.entries()[0].value(), "a  bc");
  EXPECT_EQ(config.entries()[0].line, 4);
  EXPECT_EQ(config.entries()[1].line, 5);
}

// Names are listed in order of first appearance; the second [B] header adds y to the existing
// section B.
TEST(ConfigReadTest, RepeatedSectionKeepsItsFirstPosition) {
  TempDir dir;
  Store config;
  readIni(config, dir, "[B]\nx=1\n[Run 2]\n[B]\ny=2\n[A b]\n");
  EXPECT_EQ(config.sectionNames(), (std::vector<std::string_view>{"B", "Run 2", "A b"}));
  EXPECT_EQ(config.getString("B", "y", ""), "2");
}

// No preference goes to the more exact key. In [Parameters], **.pError stands first and gives 0.1,
// while in [Other] the exact key stands first and gives 0.2. find returns nullptr both for an
// unmatched key and for a missing section.
TEST(ConfigLookupTest, FirstMatchInStoreOrderWins) {
  TempDir dir;
  Store config;
  readIni(config, dir,
          "[Parameters]\n**.pError = 0.1\nZorvinNet.pError = 0.2\n"
          "ZorvinNet.numNodes = 20\n**.numNodes = 30\n"
          "[Other]\nZorvinNet.pError = 0.2\n**.pError = 0.1\n");
  EXPECT_EQ(config.getString("Parameters", "ZorvinNet.pError", ""), "0.1");
  EXPECT_EQ(config.getString("Other", "ZorvinNet.pError", ""), "0.2");
  EXPECT_EQ(config.getString("Parameters", "ZorvinNet.numNodes", ""), "20");
  EXPECT_EQ(config.find("Parameters", "ZorvinNet.nothing"), nullptr);
  EXPECT_EQ(config.find("Missing", "ZorvinNet.pError"), nullptr);
}

// Split's entries are x=1 in its first part; *y=2, xy=3 and x=4 in the middle; z=5 at the end.
TEST(ConfigLookupTest, SectionsAreFoundAmongManyAndAcrossTheirSplitParts) {
  // Enough sections for the index to grow many times, in scrambled order,
  // and one section opened three times with other sections between.
  constexpr int kSections = 3000;
  std::string text = "[Split]\nx = 1\n";
  for (int i = 0; i < kSections; ++i) {
    // 7919 and 3000 share no factor, so n visits every number 0 to 2999 exactly once. For i=0,
    // n=0, and for i=1, n=7919 % 3000 = 1919.
    const int n = (i * 7919) % kSections;
    text += "[S" + std::to_string(n) + "]\nk = " + std::to_string(n) + "\n";
    if (i == kSections / 2) text += "[Split]\n*y = 2\nxy = 3\nx = 4\n";
  }
  text += "[Split]\nz = 5\n";
  TempDir dir;
  Store config;
  readIni(config, dir, text);
  for (int n = 0; n < kSections; ++n) {
    ASSERT_EQ(config.getString("S" + std::to_string(n), "k", "none"), std::to_string(n)) << n;
  }
  EXPECT_FALSE(config.hasSection("S" + std::to_string(kSections)));
  // 3000 S sections plus Split: its three parts count as one section.
  EXPECT_EQ(config.sections().size(), static_cast<size_t>(kSections) + 1);
  // Index 0 is Split, opened before any S section.
  EXPECT_EQ(config.sectionNames()[1], "S0");
  EXPECT_EQ(config.sectionNames()[2], "S" + std::to_string(7919 % kSections));
  // Store order across the parts of Split: the first match wins.
  EXPECT_EQ(config.getString("Split", "x", ""), "1");
  // The wildcard "*y = 2" comes before the exact "xy = 3" and so wins.
  EXPECT_EQ(config.getString("Split", "xy", ""), "2");
  EXPECT_EQ(config.getString("Split", "z", ""), "5");
  EXPECT_EQ(config.find("Split", "k"), nullptr);
}

// Entry indexes are A: 0 plain.key, 1 node[3].x, 2 **.x, 3 esc\.x; B: 4 **.x, 5 node[0..4].x; C: 6
// **.x. A plain key holds no pattern, and the two "**.x" entries of A and B point to the same one.
TEST(ConfigReadTest, OnlyWildcardKeysHoldAPatternAndEqualOnesShareIt) {
  TempDir dir;
  Store config;
  readIni(config, dir,
          "[A]\nplain.key = 1\nnode[3].x = 2\n**.x = 3\nesc\\.x = 4\n"
          "[B]\n**.x = 5\nnode[0..4].x = 6\n"
          "#% old-wildcards\n[C]\n**.x = 7\n");
  const auto& e = config.entries();
  ASSERT_EQ(e.size(), 7u);
  EXPECT_EQ(e[0].pattern, nullptr);
  EXPECT_EQ(e[1].pattern, nullptr);  // a '[' that opens no range is plain text
  EXPECT_NE(e[2].pattern, nullptr);
  EXPECT_NE(e[3].pattern, nullptr);  // an escape: the key does not match its own spelling
  EXPECT_EQ(e[4].pattern, e[2].pattern);
  EXPECT_NE(e[5].pattern, nullptr);
  EXPECT_NE(e[6].pattern, nullptr);
  // The lookups are those of compiled keys.
  EXPECT_EQ(config.getString("A", "node[3].x", ""), "2");
  EXPECT_EQ(config.getString("A", "a.b.x", ""), "3");
  // "esc.x" resolves to 3 through **.x, which stands before esc\.x in store order.
  EXPECT_EQ(config.getString("A", "esc.x", ""), "3");
  // In B, **.x precedes the range key node[0..4].x, so 5 wins over 6.
  EXPECT_EQ(config.getString("B", "node[3].x", ""), "5");
}

// The sections, keys and lines of what run N left unread.
std::vector<std::string> unusedOf(const Config& config, int run) {
  // The list comes in the order unusedEntries returns, each entry as "section/key:line".
  std::vector<std::string> v;
  for (const Config::Entry* e : config.unusedEntries(run))
    v.push_back(std::string(config.sectionOf(*e)) + "/" + std::string(e->key) + ":" + std::to_string(e->line));
  return v;
}

// For run N, unused entries come from non-run sections, from "Run N" itself, and from a header
// such as [Run 01] that no run reads. Another run's section, like [Run 2] for run 1, is left out.
TEST(ConfigUsageTest, EachRunReportsTheCommonSectionsAndItsOwnThatItLeftUnread) {
  TempDir dir;
  Store config;
  readIni(config, dir,
          "[General]\n"                     // 1
          "network = N\n"                   // 2
          "num-rngs = 1\n"                  // 3
          "sim-time-limt = 5s\n"            // 4
          "[Paramters]\n"                   // 5
          "a = 1\n"                         // 6
          "[Parameters]\n"                  // 7
          "a = 2\n"                         // 8
          "a = 3\n"                         // 9
          "[Run 1]\n"                       // 10
          "a = 4\n"                         // 11
          "b = 5\n"                         // 12
          "[Run 2]\n"                       // 13
          "a = 6\n"                         // 14
          "[Run 01]\n"                      // 15
          "a = 7\n");                       // 16
  // This read comes before any beginRun, so every later run counts num-rngs as used.
  config.getInt("General", "num-rngs", 1);  // start-up: used by every run

  config.beginRun();
  config.getString("Run 1", "General", "network", "");
  config.find("Run 1", "Parameters", "a");
  EXPECT_EQ(unusedOf(config, 1), (std::vector<std::string>{"General/sim-time-limt:4", "Paramters/a:6", "Parameters/a:8",
                                                           "Parameters/a:9", "Run 1/b:12", "Run 01/a:16"}));

  // The record starts afresh: what run 1 read does not count for run 2.
  config.beginRun();
  config.find("Run 2", "Parameters", "b");
  config.find("Run 2", "Parameters", "a");
  EXPECT_EQ(unusedOf(config, 2),
            (std::vector<std::string>{"General/network:2", "General/sim-time-limt:4", "Paramters/a:6", "Parameters/a:8",
                                      "Parameters/a:9", "Run 01/a:16"}));

  // A lookup that falls back to the second section uses its entry.
  config.beginRun();
  config.getString("Run 3", "General", "network", "");
  config.getString("Run 3", "Parameters", "a", "");
  // The suffix listing over General counts sim-time-limt as used, so it drops from the list.
  config.findWithSuffix("General", "sim", "-time-");
  EXPECT_EQ(unusedOf(config, 3), (std::vector<std::string>{"Paramters/a:6", "Parameters/a:9", "Run 01/a:16"}));
}

// The file behind the override tests; its line numbers are those of the
// expectations.
const char* const kOverridden =
    "[General]\n"                // 1
    "sim-time-limit = 5s\n"      // 2
    "**.mac.rng-0 = 0\n"         // 3
    "[Parameters]\n"             // 4
    "ZorvinNet.numNodes = 20\n"  // 5
    "**.pError = 0.01\n"         // 6
    "[Run 2]\n"                  // 7
    "ZorvinNet.numNodes = 30\n"  // 8
    "*.pError = 0.2\n";          // 9

using Overrides = std::vector<std::pair<std::string, std::string>>;  // key, value as given

// Arguments are numbered from 1 in order, and that number serves as the override's line, as the
// ":1" and ":2" in the expectations show.
void addOverrides(Config& config, const Overrides& overrides) {
  int argument = 0;
  for (const auto& [key, value] : overrides) config.addOverride(key, value, ++argument);
}

// Overrides are added before the file is read, and they win even over an exact key of the run
// section. Their section reads as "command line". The value is trimmed like a file value: " 40 ;
// forty" becomes "40", while quotes stay in the raw value. A key's trailing blank goes as well,
// and an empty value is still an entry that is found.
TEST(ConfigOverrideTest, OverridesStandBeforeEveryEntryOfEverySection) {
  struct Case {
    Overrides overrides;
    int run;
    std::string fallback, key;
    std::string found;  // <section>/<key>=<raw value>:<line or argument>
  };
  const Case cases[] = {
      {{}, 2, "Parameters", "ZorvinNet.numNodes", "Run 2/ZorvinNet.numNodes=30:8"},
      {{{"ZorvinNet.numNodes", "40"}}, 1, "Parameters", "ZorvinNet.numNodes", "command line/ZorvinNet.numNodes=40:1"},
      // Over an exact key of the run section, and as a wildcard.
      {{{"ZorvinNet.numNodes", "40"}}, 2, "Parameters", "ZorvinNet.numNodes", "command line/ZorvinNet.numNodes=40:1"},
      {{{"**.numNodes", "40"}}, 2, "Parameters", "ZorvinNet.numNodes", "command line/**.numNodes=40:1"},
      // The value is read as an entry's: blanks and a comment go, quotes stay.
      {{{"x", "1"}, {"ZorvinNet.numNodes ", " 40 ; forty"}},
       2,
       "Parameters",
       "ZorvinNet.numNodes",
       "command line/ZorvinNet.numNodes=40:2"},
      {{{"ZorvinNet.pError", "\"0.05\" # q"}},
       2,
       "Parameters",
       "ZorvinNet.pError",
       "command line/ZorvinNet.pError=\"0.05\":1"},
      {{{"ZorvinNet.numNodes", ""}}, 2, "Parameters", "ZorvinNet.numNodes", "command line/ZorvinNet.numNodes=:1"},
      // The first of two wins, as in a file.
      {{{"ZorvinNet.numNodes", "1"}, {"ZorvinNet.numNodes", "2"}},
       1,
       "Parameters",
       "ZorvinNet.numNodes",
       "command line/ZorvinNet.numNodes=1:1"},
      // General options too, for a run without a section of its own.
      {{{"sim-time-limit", "10s"}}, 7, "General", "sim-time-limit", "command line/sim-time-limit=10s:1"},
      {{{"ZorvinNet.numNodes", "40"}}, 1, "General", "sim-time-limit", "General/sim-time-limit=5s:2"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    Store config;
    addOverrides(config, c.overrides);
    readIni(config, dir, kOverridden);
    // runSectionName(n) gives "Run n", as checked in
    // RunSectionIsSearchedFirstEvenAgainstAnExactKey.
    const Config::Entry* e = config.find(runSectionName(c.run), c.fallback, c.key);
    ASSERT_NE(e, nullptr) << c.found;
    EXPECT_EQ(std::string(config.sectionOf(*e)) + "/" + std::string(e->key) + "=" + std::string(e->rawValue) + ":" +
                  std::to_string(e->line),
              c.found);
  }

  // A listing by suffix (the stream mappings) gives the overrides first.
  TempDir dir;
  Store config;
  addOverrides(config, {{"**.mac.rng-0", "1"}});
  readIni(config, dir, kOverridden);
  const std::vector<Config::SuffixMatch> found = config.findWithSuffix("General", "ZorvinNet.node[0].mac", ".rng-");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_TRUE(found[0].entry->fromCommandLine());
  EXPECT_EQ(found[1].entry->line, 3);
  // A relative file name stays relative to the current directory.
  addOverrides(config, {{"output-scalar-file", "out/a.sca"}});
  EXPECT_EQ(config.getFilenames("Run 1", "General", "output-scalar-file", ""), "out/a.sca");

  // Each refused override names the argument as "--key=value" and shows a NUL byte as "\0". None
  // of the four is kept.
  Store refused;
  EXPECT_EQ(testsupport::errorOf([&] { refused.addOverride("x", "\"abc", 1); }),
            "Error reading the command line: `--x=\"abc': no closing quote");
  EXPECT_EQ(testsupport::errorOf([&] { refused.addOverride("a{b", "1", 1); }), "unmatched '}' in expression");
  // No argument of a process holds a NUL byte, but a caller of the store may
  // hand one over: it is refused and shown, not cut off.
  EXPECT_EQ(testsupport::errorOf([&] { refused.addOverride("x", std::string("a") + kNul + "b", 1); }),
            "Error reading the command line: `--x=a\\0b': a NUL byte (character 0) is not allowed");
  EXPECT_EQ(testsupport::errorOf([&] { refused.addOverride(std::string("x") + kNul + "", "1", 1); }),
            "Error reading the command line: `--x\\0=1': a NUL byte (character 0) is not allowed");
  EXPECT_TRUE(refused.overrides().empty());
}

TEST(ConfigOverrideTest, ShadowedEntriesCountAsUsedNotReadAndUnreadOverridesAreWarned) {
  TempDir dir;
  Store config;
  CapturedStream warnings;
  config.setWarningOutput(warnings.file());
  addOverrides(config, {{"ZorvinNet.numNodes", "40"},
                        {"ZorvinNet.numNode", "3"},
                        {"**.pError", "0.05"},
                        {"status-frequency", "10k"}});
  readIni(config, dir, kOverridden);
  config.beginRun();
  const Config::Entry* numNodes = config.find("Run 2", "Parameters", "ZorvinNet.numNodes");
  config.find("Run 2", "Parameters", "ZorvinNet.pError");
  config.getInt("Run 2", "Console", "status-frequency", 0);
  // Lines 8 and 9 are shadowed by overrides; lines 5 and 6 by the run
  // section, as they would be without overrides.
  EXPECT_EQ(unusedOf(config, 2),
            (std::vector<std::string>{"command line/ZorvinNet.numNode:2", "General/sim-time-limit:2",
                                      "General/**.mac.rng-0:3", "Parameters/ZorvinNet.numNodes:5",
                                      "Parameters/**.pError:6"}));
  EXPECT_TRUE(config.readInRun(*numNodes));
  EXPECT_FALSE(config.readInRun(config.entries()[4]));  // line 8
  warnUnusedEntries(config, 2);
  const std::string text = warnings.text();
  // Only the first two warning lines are compared; find on the first newline and then the next one
  // marks where the second line ends.
  EXPECT_EQ(text.substr(0, text.find('\n', text.find('\n') + 1) + 1),
            "command line: warning: --status-frequency=10k: `k' after the number is ignored, the value read is 10\n"
            "command line: warning: --ZorvinNet.numNode= was not used by run 2\n");
}

// Run 2's exact key (50s) stands before its own wildcard (7s). Run 3's wildcard (3s) still beats
// General's exact 100s, because the run section is searched first.
TEST(ConfigLookupTest, RunSectionIsSearchedFirstEvenAgainstAnExactKey) {
  TempDir dir;
  Store config;
  readIni(config, dir,
          "[General]\nsim-time-limit = 100s\nnetwork = ZorvinNet\nx = 5\n"
          "[Run 2]\nsim-time-limit = 50s\n*-time-limit = 7s\nx =\n"
          "[Run 3]\n*-time-limit = 3s\n");
  EXPECT_EQ(runSectionName(2), "Run 2");
  EXPECT_EQ(config.getTime("Run 1", "General", "sim-time-limit", 0), 100);
  EXPECT_EQ(config.getTime("Run 2", "General", "sim-time-limit", 0), 50);
  EXPECT_EQ(config.getTime("Run 3", "General", "sim-time-limit", 0), 3);
  // An empty value in the run section is found: no fallback to General.
  EXPECT_EQ(config.find("Run 2", "General", "x")->section, 1);
  // An empty value gives the default, just as a missing key does.
  EXPECT_EQ(config.getInt("Run 2", "General", "x", -1), -1);
  EXPECT_EQ(config.getInt("Run 1", "General", "x", -1), 5);
}

// yes, on, 1 and true read true, and the trailing words in "true maybe" do not change that. An
// invalid value such as "Yes" prints one message on the user interface and returns the default,
// once per read. The empty and missing keys return the default without a message.
TEST(ConfigValueTest, Booleans) {
  TempDir dir;
  Store config;
  FakeUserInterface ui;
  config.setUserInterface(&ui);
  readIni(config, dir,
          "[General]\na = yes\nb = on\nc = 1\nd = true maybe\ne = no\nf = off\ng = 0\nh = false\n"
          "i = Yes\nj = \"true\"\nk =\n");
  for (const char* key : {"a", "b", "c", "d"}) EXPECT_TRUE(config.getBool("General", key, false)) << key;
  for (const char* key : {"e", "f", "g", "h"}) EXPECT_FALSE(config.getBool("General", key, true)) << key;
  EXPECT_EQ(ui.out.str(), "");
  EXPECT_TRUE(config.getBool("General", "i", true));
  EXPECT_FALSE(config.getBool("General", "i", false));
  EXPECT_TRUE(config.getBool("General", "k", true));
  EXPECT_TRUE(config.getBool("General", "missing", true));
  EXPECT_EQ(ui.out.str(),
            "Entry [General]/i=: `Yes' is not a valid bool value, use true/false,on/off, yes/no or 0/1\n"
            "Entry [General]/i=: `Yes' is not a valid bool value, use true/false,on/off, yes/no or 0/1\n");
  ui.out.str("");
  EXPECT_FALSE(config.getBool("General", "j", false));  // a quoted value is not a boolean
  EXPECT_NE(ui.out.str().find("`\"true\"' is not a valid bool value"), std::string::npos);
}

// A number without a unit is seconds, and units add up. "2m 5.5s" is 120 + 5.5 = 125.5, "3d 4" is
// 259200 + 4, and "1us 1ns" is 1e-6 + 1e-9 = 1.001e-6.
TEST(ConfigValueTest, NumbersAndTimes) {
  TempDir dir;
  Store config;
  readIni(config, dir,
          "[General]\nhex = 0x1F\ndec = 12 apples\nneg = -3\nempty =\nreal = 1e2x\n"
          "t1 = 1h 30m\nt2 = 2m 5.5s\nt3 = 1.5\nt4 = 100s\nt5 = 10ms\nt6 = 3d 4 \nt7 = 1us 1ns\n");
  EXPECT_EQ(config.getInt("General", "hex", 0), 31);
  EXPECT_EQ(config.getInt("General", "dec", 0), 12);
  EXPECT_EQ(config.getInt("General", "neg", 0), -3);
  EXPECT_EQ(config.getInt("General", "empty", 77), 77);
  EXPECT_EQ(config.getInt("General", "missing", 78), 78);
  EXPECT_EQ(config.getReal("General", "real", 0), 100.0);
  EXPECT_EQ(config.getTime("General", "t1", 0), 5400.0);
  EXPECT_EQ(config.getTime("General", "t2", 0), 125.5);
  EXPECT_EQ(config.getTime("General", "t3", 0), 1.5);
  EXPECT_EQ(config.getTime("General", "t4", 0), 100.0);
  EXPECT_DOUBLE_EQ(config.getTime("General", "t5", 0), 0.01);
  EXPECT_EQ(config.getTime("General", "t6", 0), 3 * 86400.0 + 4);
  EXPECT_DOUBLE_EQ(config.getTime("General", "t7", 0), 1.001e-6);
  EXPECT_EQ(config.getTime("General", "empty", 9), 9.0);
}

TEST(ConfigValueTest, UnparsableNumbersAndTimesAreErrors) {
  TempDir dir;
  Store config;
  readIni(config, dir,
          "[General]\nn1 = abc\nn2 = 0x\nn3 = 99999999999999999999999\nr = .e5\n"
          "t1 = 1.5 2s\nt2 = 5 parsecs\nt3 = s\nt4 = \"10s\"\n");
  using testsupport::errorOf;
  // Errors quote the value as "Entry [section]/key=: `value' is not a valid <type> value".
  EXPECT_EQ(errorOf([&] { config.getInt("General", "n1", 0); }),
            "Entry [General]/n1=: `abc' is not a valid integer value");
  EXPECT_EQ(errorOf([&] { config.getInt("Run 1", "General", "n2", 0); }),
            "Entry [General]/n2=: `0x' is not a valid integer value");
  EXPECT_NE(errorOf([&] { config.getInt("General", "n3", 0); }), "<no error>");
  EXPECT_EQ(errorOf([&] { config.getReal("General", "r", 0); }), "Entry [General]/r=: `.e5' is not a valid real value");
  // A unitless number must stand alone: "1.5 2s" is refused rather than summed.
  EXPECT_EQ(errorOf([&] { config.getTime("General", "t1", 0); }),
            "Entry [General]/t1=: `1.5 2s' is not a valid time value");
  for (const char* key : {"t2", "t3", "t4"})
    EXPECT_NE(errorOf([&] { config.getTime("General", key, 0); }), "<no error>") << key;
}

// Overflow is refused as an invalid value. "1e308d" is 1e308 × 86400, which goes beyond a double,
// and "1e308s 1e308s" overflows in the sum. A negative total gets a separate configuration error,
// as with "1m -61s" = -1. Totals of exactly zero, such as "-0s" or "1m -60s", read, as does
// "1e300d" = 8.64e304.
TEST(ConfigValueTest, TimesBeyondADoubleOrBelowZeroAreRefused) {
  struct Case {
    std::string value;
    std::string error;  // "" when the value reads
  };
  const Case cases[] = {
      {"1e999s", "Entry [General]/t=: `1e999s' is not a valid time value"},
      {"1e999", "Entry [General]/t=: `1e999' is not a valid time value"},
      {"1e308d", "Entry [General]/t=: `1e308d' is not a valid time value"},  // finite number, infinite time
      {"1e308s 1e308s", "Entry [General]/t=: `1e308s 1e308s' is not a valid time value"},  // the sum overflows
      {"-1e999s 1e999s", "Entry [General]/t=: `-1e999s 1e999s' is not a valid time value"},
      {"-1s", "Configuration error: t=-1s: a time limit cannot be negative"},
      {"-1e-300s", "Configuration error: t=-1e-300s: a time limit cannot be negative"},
      {"1m -61s", "Configuration error: t=1m -61s: a time limit cannot be negative"},
      {"-0s", ""},
      {"1m -60s", ""},
      {"1e300d", ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    Store config;
    readIni(config, dir, "[General]\nt = " + c.value + "\n");
    const std::string error = testsupport::errorOf([&] { config.getTime("General", "t", 0); });
    EXPECT_EQ(error, c.error.empty() ? "<no error>" : c.error) << c.value;
  }
}

// Each word of a file list is made relative to the directory of the file holding it, with the @
// and @@ prefixes kept. Absolute words keep their root, blanks between words become one, and
// doubled separators collapse. An empty value gives "" rather than the default. getString drops
// quotes that getRaw keeps, and a quoted empty string gives the default.
TEST(ConfigValueTest, StringsRawAndFileNames) {
  TempDir dir;
  Store config;
  dir.write("sub/inc.ini", "out = a.vec @b.lst  @@c.lst /abs//x\\\\y.sca\nnone =\n");
  std::string main = readIni(config, dir, "[General]\ninclude sub/inc.ini\nq = \"quoted\"\ne = \"\"\nw = plain\n");
  const std::string sub = dir.path() + "/sub/";
  EXPECT_EQ(config.getFilenames("General", "out", "d"),
            sub + "a.vec @" + sub + "b.lst @@" + sub + "c.lst /abs/x/y.sca");
  EXPECT_EQ(config.getFilenames("General", "none", "d"), "");
  EXPECT_EQ(config.getFilenames("General", "missing", "zorvin.vec"), "zorvin.vec");
  EXPECT_EQ(config.getString("General", "q", "d"), "quoted");
  EXPECT_EQ(config.getRaw("General", "q", "d"), "\"quoted\"");
  EXPECT_EQ(config.getString("General", "e", "d"), "d");
  EXPECT_EQ(config.getString("General", "w", "d"), "plain");
  ASSERT_EQ(config.files().size(), 2u);
  EXPECT_EQ(config.files()[0].absolutePath, main);
  // An included file's directory ends with '/'.
  EXPECT_EQ(config.files()[1].directory, sub);
}

// Records the working directory before each test and restores it afterwards. The tests also check
// that reading itself left it unchanged.
class ConfigIncludeTest : public ::testing::Test {
 protected:
  void SetUp() override { cwd_ = std::filesystem::current_path(); }
  void TearDown() override { std::filesystem::current_path(cwd_); }
  std::filesystem::path cwd_;
  TempDir dir_;
};

// head.ini is included before any header and opens its own [General]. inc.ini continues the
// includer's current section, so x lands in General. deeper.ini is found next to inc.ini and
// inherits [Other]. After the include, y is back in General. Words after the file name are
// ignored.
TEST_F(ConfigIncludeTest, IncludedEntriesStandAtTheIncludeLine) {
  dir_.write("sub/inc.ini", "x = 1\n[Other]\nz = 3\ninclude deeper.ini\n");
  dir_.write("sub/deeper.ini", "d = 4\n");
  dir_.write("head.ini", "[General]\nh = 0\n");
  Store config;
  readIni(config, dir_, "include head.ini\n[General]\na = 0\ninclude sub/inc.ini ignored words\ny = 2\n");
  std::vector<std::string> order;
  for (const Config::Entry& e : config.entries())
    order.push_back(std::string(config.sectionOf(e)) + "/" + std::string(e.key));
  EXPECT_EQ(order,
            (std::vector<std::string>{"General/h", "General/a", "General/x", "Other/z", "Other/d", "General/y"}));
  EXPECT_EQ(std::filesystem::current_path(), cwd_);  // restored
}

// A cycle error names the file holding the offending include, as that include named it, together
// with the line of that include. A missing included file is named as written, while a missing top
// file is named by its full path.
TEST_F(ConfigIncludeTest, IncludeErrors) {
  dir_.write("a.ini", "[General]\n\ninclude b.ini\n");
  dir_.write("b.ini", "x = 1\ninclude ./a.ini\n");
  dir_.write("self.ini", "include self.ini\n");
  dir_.write("missing.ini", "[General]\ninclude nope.ini\n");
  const std::string root = dir_.path() + "/";
  struct Case {
    std::string file;
    std::string error;
  };
  const Case cases[] = {
      {"a.ini", "Error reading `b.ini' line 2: include cycle: `./a.ini' is already being read"},
      {"self.ini", "Error reading `" + root + "self.ini' line 1: include cycle: `self.ini' is already being read"},
      {"missing.ini", "Cannot open ini file `nope.ini'"},
      {"absent.ini", "Cannot open ini file `" + root + "absent.ini'"},
  };
  for (const Case& c : cases) {
    Store config;
    CapturedStream warnings;  // the include's own line: below
    config.setWarningOutput(warnings.file());
    EXPECT_EQ(testsupport::errorOf([&] { config.readFile(root + c.file); }), c.error) << c.file;
    EXPECT_EQ(std::filesystem::current_path(), cwd_) << c.file;
  }
  // A missing included file is named where it is included, on the warning
  // output, the innermost include only; a file that exists but fails names
  // no include.
  dir_.write("outer.ini", "[General]\nx = 1\ninclude missing.ini\n");
  dir_.write("bad.ini", "[General]\ninclude broken.ini\n");
  dir_.write("broken.ini", "[General\n");
  const std::pair<std::string, std::string> noted[] = {
      {"outer.ini", "missing.ini:2: error: the ini file `nope.ini' included here cannot be opened\n"},
      {"bad.ini", ""},
      {"absent.ini", ""},
  };
  for (const auto& [file, note] : noted) {
    Store config;
    CapturedStream warnings;
    config.setWarningOutput(warnings.file());
    EXPECT_NE(testsupport::errorOf([&] { config.readFile(root + file); }), "<no error>") << file;
    EXPECT_EQ(warnings.text(), note) << file;
  }
  // The same file may be included twice in a row: only nesting is a cycle.
  dir_.write("twice.ini", "[General]\ninclude b2.ini\ninclude b2.ini\n");
  dir_.write("b2.ini", "x = 1\n");
  Store config;
  config.readFile(root + "twice.ini");
  EXPECT_EQ(config.entries().size(), 2u);
}

TEST_F(ConfigIncludeTest, OldWildcardsHoldForTheRestOfOneFile) {
  dir_.write("inc.ini", "[Q]\nZorvinNet.* = 2\n");
  FakeUserInterface ui;
  Store config;
  config.setUserInterface(&ui);
  std::string path =
      dir_.write("main.ini", "[P]\nZorvinNet.* = 0\n  #% old-wildcards\nZorvinNet.* = 1\ninclude inc.ini\n");
  config.readFile(path);
  EXPECT_EQ(ui.out.str(), "\n*** Turned on old-wildcards mode for `" + path + "'.\n\n");
  EXPECT_EQ(config.getString("P", "ZorvinNet.pos.max_px", "none"), "1");
  EXPECT_EQ(config.getString("Q", "ZorvinNet.pos.max_px", "none"), "none");
  EXPECT_EQ(config.getString("Q", "ZorvinNet.pos", "none"), "2");
}

}  // namespace
}  // namespace run
