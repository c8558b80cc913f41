/*
 * Checks how ParamResolver gives a parameter its value, using INI text written to a temporary
 * directory and a fake user interface that records prompts and replays answers. Values come from a
 * run section before [Parameters]; design values are read only in runs that open them. With no
 * entry, the resolver keeps the value, takes it under use-default, or prompts until an answer
 * converts. Function values draw from the simulation's random streams, and xmldoc values load
 * files relative to the INI file.
 */
#include "run/config/ParamResolver.h"

#include <gtest/gtest.h>

#include <sstream>

#include "kit/Error.h"
#include "kit/Param.h"
#include "kit/Rng.h"
#include "kit/Simulation.h"
#include "run/config/Config.h"
#include "run/config/RngSetup.h"
#include "run/config/XmlDocument.h"
#include "tests/error_text.h"
#include "tests/run/config/ConfigTest_helper.h"

namespace run {
namespace {

using testing::FakeUserInterface;
using testing::readIni;
using testing::TempDir;

// A fixture giving each test a fresh configuration, fake interface and resolver.
class ParamResolverTest : public ::testing::Test {
 protected:
  // Reads the INI text first, then attaches the fake interface to the loaded configuration.
  void load(const std::string& text) {
    readIni(config_, dir_, text);
    config_.setUserInterface(&ui_);
  }
  // Resolves the parameter and returns the text of the error it raises, for tests that expect a
  // failure.
  std::string resolveError(kit::Param& p) {
    return testsupport::errorOf([&] { resolver_.resolve(p); });
  }

  TempDir dir_;
  Config config_;
  FakeUserInterface ui_;
  // Declared after dir_, config_ and ui_, so those are built first and the resolver gets
  // references to live objects.
  ParamResolver resolver_{config_, ui_};
};

// [Run 2] names the key only through "**", yet it beats the exact key in [Parameters] for run 2
// alone. Runs 1 and 3 fall back to 20.
TEST_F(ParamResolverTest, RunSectionThenParameters) {
  load(
      "[Parameters]\nZorvinNet.numNodes = 20\nZorvinNet.pos.max_px = 100.0\nZorvinNet.x = abc\n"
      "ZorvinNet.s = \"abc\"\n[Run 2]\n**.numNodes = 40\n");
  for (int run : {1, 2, 3}) {
    resolver_.setRunNumber(run);
    kit::Param p(nullptr, "ZorvinNet.numNodes", kit::NUMERIC);
    resolver_.resolve(p);
    EXPECT_FALSE(p.isInput());
    // Whole-number text gives a LONG and "100.0" a DOUBLE. A quoted value gives its text without
    // the quotes, and the unquoted word abc is refused for a numeric parameter.
    EXPECT_EQ(p.type(), kit::Param::LONG);
    EXPECT_EQ(p.longValue(), run == 2 ? 40 : 20) << run;
  }
  kit::Param px(nullptr, "ZorvinNet.pos.max_px", kit::NUMERIC);
  resolver_.resolve(px);
  EXPECT_EQ(px.type(), kit::Param::DOUBLE);
  kit::Param s(nullptr, "ZorvinNet.s", kit::ParamTypes::STRING);
  resolver_.resolve(s);
  EXPECT_EQ(s.stringValue(), "abc");
  kit::Param x(nullptr, "ZorvinNet.x", kit::NUMERIC);
  EXPECT_EQ(resolveError(x), "Wrong value `abc' for parameter `ZorvinNet.x'");
  EXPECT_TRUE(ui_.prompts.empty());
}

// A design value is looked up only in a run whose design-values is open,
// per run section.  Without an entry the assigned value stands: no prompt,
// no use-default.
TEST_F(ParamResolverTest, DesignValuesAreReadOnlyInARunThatOpensThem) {
  // design-values is fixed in [General] and opened by [Run 2] and [Run 3]. Only [Run 3] also sets
  // npriobits, to 12.
  load(
      "[General]\ndesign-values = fixed\n[Parameters]\n**.npriobits = 8\n**.use-default = true\n"
      "[Run 2]\ndesign-values = open\n[Run 3]\ndesign-values = open\n**.npriobits = 12\n");
  const struct {
    int run;
    bool taken;
    long value;
  } cases[] = {{1, false, 5}, {2, true, 8}, {3, true, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.run);
    resolver_.setRunNumber(c.run);
    kit::Param bits(nullptr, "ZorvinNet.node[3].npriobits", kit::NUMERIC);
    bits = 5;
    EXPECT_EQ(resolver_.resolveDesignValue(bits), c.taken);
    EXPECT_EQ(bits.longValue(), c.value);
    // A key with no entry is not taken and keeps 0, even with use-default set and the run open.
    kit::Param other(nullptr, "ZorvinNet.node[3].actTimeDG", kit::NUMERIC);
    other = 0;
    EXPECT_FALSE(resolver_.resolveDesignValue(other));
    EXPECT_EQ(other.longValue(), 0);
  }
  EXPECT_TRUE(ui_.prompts.empty());
}

TEST_F(ParamResolverTest, ABadDesignValuesSwitchFailsTheRun) {
  // Any design-values text other than fixed or open makes choosing the run fail.
  load("[General]\ndesign-values = maybe\n");
  EXPECT_EQ(testsupport::errorOf([&] { resolver_.setRunNumber(1); }),
            "Configuration error: design-values=maybe: the value is `fixed' or `open'");
}

TEST_F(ParamResolverTest, UseDefaultKeepsTheValueWithoutAsking) {
  // The empty value leaves the key unset, and use-default then keeps 0.25 and clears the input
  // flag without a prompt.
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
  // "abc" is not a number and "uniform(0)" names no known function, so both are refused with a
  // syntax message. " 7 " is taken with its blanks dropped.
  ui_.answers = {"abc", "uniform(0)", " 7 "};
  kit::Param p(nullptr, "ZorvinNet.numNodes", kit::NUMERIC);
  resolver_.resolve(p);
  EXPECT_EQ(p.longValue(), 7);
  EXPECT_FALSE(p.isInput());
  EXPECT_EQ(ui_.prompts, std::vector<std::string>(3, "Enter parameter `ZorvinNet.numNodes':"));
  // The prompt offers the parameter's current value, here 0, as the default.
  EXPECT_EQ(ui_.defaults[0], "0");
  EXPECT_EQ(ui_.messages, std::vector<std::string>(2, "Syntax error, please try again."));
}

TEST_F(ParamResolverTest, PromptEndings) {
  load("[Parameters]\n");
  {
    kit::Param p(nullptr, "ZorvinNet.a", kit::NUMERIC);
    p.setPrompt("Number of nodes?");
    // An empty answer accepts the offered default, and a prompt text set on the parameter replaces
    // the standard wording.
    ui_.answers = {""};  // keeps the default
    resolver_.resolve(p);
    EXPECT_FALSE(p.isInput());
    EXPECT_EQ(p.longValue(), 0);
    EXPECT_EQ(ui_.prompts.back(), "Number of nodes?");
  }
  {
    kit::Param p(nullptr, "ZorvinNet.b", kit::NUMERIC);
    // An escape character as the answer cancels the whole simulation.
    ui_.answers = {"\x1b"};
    EXPECT_EQ(resolveError(p), "Simulation cancelled");
  }
  {
    kit::Param p(nullptr, "ZorvinNet.c", kit::NUMERIC);
    // Both answers fail to convert, giving two syntax messages; running out of answers then ends
    // the prompt with an error.
    ui_.answers = {"x", "y"};  // then standard input ends
    EXPECT_EQ(resolveError(p), "End of input while asking for parameter `ZorvinNet.c'");
    EXPECT_EQ(ui_.messages.size(), 2u);
  }
}

TEST_F(ParamResolverTest, FunctionValueDrawsAfreshAtEveryRead) {
  load("[Parameters]\nZorvinNet.pError = uniform(0, 0.1)\n");
  std::ostringstream out;
  // One Mersenne Twister stream for run 1 is seeded 1 (run 1 times 1 stream plus stream 0),
  // matching "same" below.
  kit::simulation.setRngs(createRngs(config_, 1, "MersenneTwister", 1, out));
  kit::Param p(nullptr, "ZorvinNet.pError", kit::NUMERIC);
  resolver_.resolve(p);
  ASSERT_EQ(p.type(), kit::Param::FUNCTION);
  kit::MersenneTwister same(1);
  // Each read of a FUNCTION value takes a new draw, so the two reads equal the first two draws of
  // a twin generator scaled to 0..0.1.
  double first = p.doubleValue();
  double second = p.doubleValue();
  EXPECT_EQ(first, 0 + (0.1 - 0) * same.doubleRand());
  EXPECT_EQ(second, 0 + (0.1 - 0) * same.doubleRand());
  EXPECT_NE(first, second);
  // Clears the global streams so later tests do not draw from this one.
  kit::simulation.setRngs({});
}

TEST_F(ParamResolverTest, XmlDocumentRelativeToTheIniFile) {
  dir_.write("conf/doc.xml", "<root><item n='a'/><item n='b'>text</item></root>\n");
  dir_.write("conf/bad.xml", "<root><unclosed></root>\n");
  // The last argument places the INI file in conf/, and xmldoc file names are looked up from
  // there.
  readIni(config_, dir_,
          "[Parameters]\n**.doc = xmldoc(\"doc.xml\", \"/root/item[1]\")\n**.whole = xmldoc(\"doc.xml\")\n"
          "**.none = xmldoc(\"doc.xml\", \"root/absent\")\n**.missing = xmldoc(\"nothere.xml\")\n"
          "**.bad = xmldoc(\"bad.xml\")\n",
          "conf/main.ini");
  const std::string conf = dir_.path() + "/conf/";

  kit::Param doc(nullptr, "Net.doc", kit::ParamTypes::XML);
  resolver_.resolve(doc);
  // "/root/item[1]" gives the element whose n is b, so the path counts its index from zero here.
  ASSERT_EQ(doc.type(), kit::Param::XML);
  auto element = std::dynamic_pointer_cast<const XmlDocument>(doc.xmlValue());
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->attribute("n"), "b");
  EXPECT_EQ(element->textContent(), "text");

  kit::Param whole(nullptr, "Net.whole", kit::ParamTypes::XML);
  resolver_.resolve(whole);
  auto root = std::dynamic_pointer_cast<const XmlDocument>(whole.xmlValue());
  // Without a path, the whole document is given from its root element.
  EXPECT_EQ(root->childNames(), (std::vector<std::string>{"item", "item"}));

  kit::Param none(nullptr, "Net.none", kit::ParamTypes::XML);
  // A path that selects nothing fails with the full file name and the path.
  EXPECT_EQ(resolveError(none), "XML document `" + conf + "doc.xml' has no element `root/absent'");
  for (const char* name : {"Net.missing", "Net.bad"}) {
    kit::Param p(nullptr, name, kit::ParamTypes::XML);
    std::string error = resolveError(p);
    // libxml2's own text follows the file name.
    EXPECT_EQ(error.rfind("Cannot read XML document `" + conf, 0), 0u) << error;
    EXPECT_GT(error.size(), error.find("': ") + 3) << error;
  }
}

}  // namespace
}  // namespace run
