/*
 * Tests ParamValue::parse, which turns configuration text into a bool, long, double, string,
 * function call or XML document reference. It also tests ParamResolver, which looks a parameter's
 * full path up in Config for the current run number, checking the [Run N] section before
 * [Parameters]. The resolver converts the text with the same rules and falls back to prompting the
 * user interface when no entry exists. A function value draws from the simulation's streams on
 * every read. XML documents are loaded relative to the ini file that names them.
 */
#include "run/ParamResolver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "kit/Error.h"
#include "kit/FunctionType.h"
#include "kit/Param.h"
#include "kit/Rng.h"
#include "kit/Simulation.h"
#include "run/Config.h"
#include "run/ParamValue.h"
#include "run/RngSetup.h"
#include "run/XmlDocument.h"
#include "tests/run/ConfigTestSupport.h"

namespace run {
namespace {

using testing::FakeUserInterface;
using testing::readIni;
using testing::TempDir;

TEST(ParamValueTest, ConversionRulesInOrder) {
  struct Case {
    const char* text;
    bool accepted;
    ParamValue::Kind kind;
    double number;  // bool/long/double value
    const char* str;
  };
  // Bool words are accepted only in all-lowercase, all-uppercase or capitalised form. A quoted
  // character gives its code ('A' is 65). Blank padding around numbers is allowed. An integer too
  // big for a long becomes a double. Time units add up (1h 30m = 3600 + 1800 = 5400 s, 10ms =
  // 0.01), and a negative time is refused.
  const Case cases[] = {
      {"true", true, ParamValue::BOOL, 1, ""},
      {"FALSE", true, ParamValue::BOOL, 0, ""},
      {"True", true, ParamValue::BOOL, 1, ""},
      {"tRUE", false, ParamValue::BOOL, 0, ""},
      {"'A'", true, ParamValue::LONG, 65, ""},
      {"\"abc\"", true, ParamValue::STRING, 0, "abc"},
      {"\"\"", true, ParamValue::STRING, 0, ""},
      {"\"", false, ParamValue::LONG, 0, ""},
      {"abc", false, ParamValue::LONG, 0, ""},  // an unquoted word is never a string
      {" \t100 ", true, ParamValue::LONG, 100, ""},
      {"-7", true, ParamValue::LONG, -7, ""},
      {"+-5", false, ParamValue::LONG, 0, ""},
      {"100.0", true, ParamValue::DOUBLE, 100, ""},
      {"1e2", true, ParamValue::DOUBLE, 100, ""},
      {"99999999999999999999", true, ParamValue::DOUBLE, 1e20, ""},  // too big for a long
      {"100s", true, ParamValue::DOUBLE, 100, ""},
      {"10ms", true, ParamValue::DOUBLE, 0.01, ""},
      {"1h 30m", true, ParamValue::DOUBLE, 5400, ""},
      {"-5s", false, ParamValue::LONG, 0, ""},  // a negative time is not a value
      {"1.5e", false, ParamValue::LONG, 0, ""},
  };
  for (const Case& c : cases) {
    ParamValue v;
    // Stops at the first case whose acceptance differs, before its fields are read.
    ASSERT_EQ(ParamValue::parse(c.text, v), c.accepted) << c.text;
    if (!c.accepted) continue;
    EXPECT_EQ(v.kind, c.kind) << c.text;
    switch (v.kind) {
      case ParamValue::BOOL: EXPECT_EQ(v.boolValue, c.number != 0) << c.text; break;
      case ParamValue::LONG: EXPECT_EQ(v.longValue, static_cast<long>(c.number)) << c.text; break;
      case ParamValue::DOUBLE: EXPECT_DOUBLE_EQ(v.doubleValue, c.number) << c.text; break;
      case ParamValue::STRING: EXPECT_EQ(v.text, c.str) << c.text; break;
      // FUNCTION and XMLDOC are never expected from these inputs.
      default: ADD_FAILURE() << c.text;
    }
  }
}

TEST(ParamValueTest, FunctionCallsAndXmlDocuments) {
  struct Case {
    const char* text;
    const char* function;  // nullptr: refused
    int argc;
    double args[3];
  };
  // A function is looked up by both name and argument count, so uniform(0) and a five-argument
  // uniform are refused. Arguments may be times (1ms = 0.001), and a space before the parenthesis
  // is refused.
  const Case cases[] = {
      {"uniform(0,0.1)", "uniform", 2, {0, 0.1}},
      {"uniform( 0 , 0.1 )", "uniform", 2, {0, 0.1}},
      {"uniform(0s, 1ms)", "uniform", 2, {0, 0.001}},
      {"uniform(0, 1, 1)", "uniform", 3, {0, 1, 1}},
      {"exponential(1h 30m)", "exponential", 1, {5400}},
      {"uniform(0)", nullptr, 0, {}},  // no uniform with one argument
      {"uniform(0,)", nullptr, 0, {}},
      {"uniform(a,1)", nullptr, 0, {}},
      {"uniform (0,1)", nullptr, 0, {}},
      {"nosuch(1)", nullptr, 0, {}},
      {"uniform(1,2,3,4,5)", nullptr, 0, {}},
  };
  for (const Case& c : cases) {
    ParamValue v;
    bool accepted = ParamValue::parse(c.text, v);
    ASSERT_EQ(accepted, c.function != nullptr) << c.text;
    if (!accepted) continue;
    ASSERT_EQ(v.kind, ParamValue::FUNCTION) << c.text;
    // The parse must point at the same registry entry that a lookup by name and count returns.
    EXPECT_EQ(v.function, kit::FunctionType::find(c.function, c.argc)) << c.text;
    ASSERT_EQ(v.argCount, c.argc) << c.text;
    for (int k = 0; k < c.argc; ++k) EXPECT_DOUBLE_EQ(v.args[k], c.args[k]) << c.text;
  }

  ParamValue v;
  // The file name must be quoted, and blanks inside the quotes are kept. The optional second
  // quoted argument is the element path, and it is empty when absent.
  ASSERT_TRUE(ParamValue::parse("xmldoc( \"a b.xml\" )", v));
  EXPECT_EQ(v.kind, ParamValue::XMLDOC);
  EXPECT_EQ(v.text, "a b.xml");
  EXPECT_EQ(v.xmlPath, "");
  ASSERT_TRUE(ParamValue::parse("xmldoc(\"a.xml\", \"/r/c[1]\")", v));
  EXPECT_EQ(v.xmlPath, "/r/c[1]");
  for (const char* bad : {"xmldoc(a.xml)", "xmldoc(\"a.xml\" \"p\")", "xmldoc(\"a.xml\", \"p\", \"q\")", "xmldoc(\"a.xml"})
    EXPECT_FALSE(ParamValue::parse(bad, v)) << bad;
}

class ParamResolverTest : public ::testing::Test {
 protected:
  void load(const std::string& text) {
    readIni(config_, dir_, text);
    // The user interface is attached after reading, so every test's prompts go to ui_.
    config_.setUserInterface(&ui_);
  }
  std::string resolveError(kit::Param& p) {
    try {
      resolver_.resolve(p);
    } catch (const kit::RuntimeError& e) {
      return e.what();
    }
    // An empty string means resolve() succeeded.
    return "";
  }

  TempDir dir_;
  Config config_;
  FakeUserInterface ui_;
  // Declared after config_ and ui_ so that both exist when the resolver is constructed from them.
  ParamResolver resolver_{config_, ui_};
};

TEST_F(ParamResolverTest, RunSectionThenParameters) {
  load("[Parameters]\nZorvinNet.numNodes = 20\nZorvinNet.pos.max_px = 100.0\nZorvinNet.x = abc\n"
       "ZorvinNet.s = \"abc\"\n[Run 2]\n**.numNodes = 40\n");
  // Run 2 matches the **.numNodes pattern in [Run 2] and gets 40. Runs 1 and 3 have no such
  // section and fall back to [Parameters], which gives 20.
  for (int run : {1, 2, 3}) {
    resolver_.setRunNumber(run);
    kit::Param p(nullptr, "ZorvinNet.numNodes", kit::NUMERIC);
    resolver_.resolve(p);
    EXPECT_FALSE(p.isInput());
    EXPECT_EQ(p.type(), kit::Param::LONG);
    EXPECT_EQ(p.longValue(), run == 2 ? 40 : 20) << run;
  }
  kit::Param px(nullptr, "ZorvinNet.pos.max_px", kit::NUMERIC);
  resolver_.resolve(px);
  // "100.0" stays a double even though the parameter is numeric.
  EXPECT_EQ(px.type(), kit::Param::DOUBLE);
  kit::Param s(nullptr, "ZorvinNet.s", kit::ParamTypes::STRING);
  resolver_.resolve(s);
  EXPECT_EQ(s.stringValue(), "abc");
  kit::Param x(nullptr, "ZorvinNet.x", kit::NUMERIC);
  // An unquoted word is refused with an error rather than a prompt, and no parameter here was
  // prompted for.
  EXPECT_EQ(resolveError(x), "Wrong value `abc' for parameter `ZorvinNet.x'");
  EXPECT_TRUE(ui_.prompts.empty());
}

TEST_F(ParamResolverTest, UseDefaultKeepsTheValueWithoutAsking) {
  // An empty entry with use-default set keeps the preset 0.25 and clears the input flag.
  load("[Parameters]\nZorvinNet.pError =\n**.use-default = true\n");
  kit::Param p(nullptr, "ZorvinNet.pError", kit::NUMERIC);
  p.setDoubleValue(0.25);
  p.setInput(true);
  resolver_.resolve(p);
  EXPECT_FALSE(p.isInput());
  EXPECT_EQ(p.doubleValue(), 0.25);
  EXPECT_TRUE(ui_.prompts.empty());
}

TEST_F(ParamResolverTest, PromptRepeatsUntilAnAnswerConverts) {
  load("[Parameters]\nZorvinNet.other = 1\n");
  // There is no entry for numNodes, so the resolver prompts. "abc" and "uniform(0)" both fail to
  // parse, each adding one syntax message before " 7 " is trimmed and accepted. The default
  // offered is the parameter's current value, "0".
  ui_.answers = {"abc", "uniform(0)", " 7 "};
  kit::Param p(nullptr, "ZorvinNet.numNodes", kit::NUMERIC);
  resolver_.resolve(p);
  EXPECT_EQ(p.longValue(), 7);
  EXPECT_FALSE(p.isInput());
  EXPECT_EQ(ui_.prompts, std::vector<std::string>(3, "Enter parameter `ZorvinNet.numNodes':"));
  EXPECT_EQ(ui_.defaults[0], "0");
  EXPECT_EQ(ui_.messages, std::vector<std::string>(2, "Syntax error, please try again."));
}

TEST_F(ParamResolverTest, PromptEndings) {
  load("[Parameters]\n");
  {
    kit::Param p(nullptr, "ZorvinNet.a", kit::NUMERIC);
    p.setPrompt("Number of nodes?");
    // An empty answer keeps the current value 0, and a custom prompt replaces the standard text.
    ui_.answers = {""};  // keeps the default
    resolver_.resolve(p);
    EXPECT_FALSE(p.isInput());
    EXPECT_EQ(p.longValue(), 0);
    EXPECT_EQ(ui_.prompts.back(), "Number of nodes?");
  }
  {
    kit::Param p(nullptr, "ZorvinNet.b", kit::NUMERIC);
    // An escape answer cancels the run.
    ui_.answers = {"\x1b"};
    EXPECT_EQ(resolveError(p), "Simulation cancelled");
  }
  {
    kit::Param p(nullptr, "ZorvinNet.c", kit::NUMERIC);
    // After the two bad answers the fake input has nothing left, which ends the prompting with an
    // error.
    ui_.answers = {"x", "y"};  // then standard input ends
    EXPECT_EQ(resolveError(p), "End of input while asking for parameter `ZorvinNet.c'");
    EXPECT_EQ(ui_.messages.size(), 2u);
  }
}

TEST_F(ParamResolverTest, FunctionValueDrawsAfreshAtEveryRead) {
  load("[Parameters]\nZorvinNet.pError = uniform(0, 0.1)\n");
  std::ostringstream out;
  // The streams are built from a seed-1 Mersenne Twister, so a separate MersenneTwister(1)
  // reproduces both draws as a + (b - a) * r.
  kit::simulation.setRngs(createRngs(config_, 1, "MersenneTwister", 1, out));
  kit::Param p(nullptr, "ZorvinNet.pError", kit::NUMERIC);
  resolver_.resolve(p);
  ASSERT_EQ(p.type(), kit::Param::FUNCTION);
  kit::MersenneTwister same(1);
  double first = p.doubleValue();
  double second = p.doubleValue();
  EXPECT_EQ(first, 0 + (0.1 - 0) * same.doubleRand());
  EXPECT_EQ(second, 0 + (0.1 - 0) * same.doubleRand());
  EXPECT_NE(first, second);
  // Removes the streams so that later tests do not draw from them.
  kit::simulation.setRngs({});
}

TEST_F(ParamResolverTest, XmlDocumentRelativeToTheIniFile) {
  dir_.write("conf/doc.xml", "<root><item n='a'/><item n='b'>text</item></root>\n");
  dir_.write("conf/bad.xml", "<root><unclosed></root>\n");
  // The paths are resolved against the directory of conf/main.ini, not the scratch root.
  readIni(config_, dir_,
          "[Parameters]\n**.doc = xmldoc(\"doc.xml\", \"/root/item[1]\")\n**.whole = xmldoc(\"doc.xml\")\n"
          "**.none = xmldoc(\"doc.xml\", \"root/absent\")\n**.missing = xmldoc(\"nothere.xml\")\n"
          "**.bad = xmldoc(\"bad.xml\")\n",
          "conf/main.ini");
  const std::string conf = dir_.path() + "/conf/";

  kit::Param doc(nullptr, "Net.doc", kit::ParamTypes::XML);
  resolver_.resolve(doc);
  ASSERT_EQ(doc.type(), kit::Param::XML);
  auto element = std::dynamic_pointer_cast<const XmlDocument>(doc.xmlValue());
  ASSERT_NE(element, nullptr);
  // The path /root/item[1] selects the second item (n='b'), so the index counts from 0.
  EXPECT_EQ(element->attribute("n"), "b");
  EXPECT_EQ(element->textContent(), "text");

  kit::Param whole(nullptr, "Net.whole", kit::ParamTypes::XML);
  resolver_.resolve(whole);
  auto root = std::dynamic_pointer_cast<const XmlDocument>(whole.xmlValue());
  EXPECT_EQ(root->childNames(), (std::vector<std::string>{"item", "item"}));

  kit::Param none(nullptr, "Net.none", kit::ParamTypes::XML);
  // A path that matches nothing is an error that names the file and the path.
  EXPECT_EQ(resolveError(none), "XML document `" + conf + "doc.xml' has no element `root/absent'");
  for (const char* name : {"Net.missing", "Net.bad"}) {
    kit::Param p(nullptr, name, kit::ParamTypes::XML);
    std::string error = resolveError(p);
    // libxml2's own text follows the file name.
    EXPECT_EQ(error.rfind("Cannot read XML document `" + conf, 0), 0u) << error;
    // Some text must follow the file name and "': ".
    EXPECT_GT(error.size(), error.find("': ") + 3) << error;
  }
}

}  // namespace
}  // namespace run
