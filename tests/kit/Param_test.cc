/*
 * Tests how kit::Param stores and reads values: constants with their type codes and conversions,
 * expressions duplicated on assignment, function calls evaluated at every read, and integer reads
 * refusing out-of-range values. The fixture registers "Plain" with numeric parameters p and q,
 * installs two Mersenne Twister global streams seeded 1 and 2, and builds m1 with child m2. It
 * maps m2's local stream 0 to global stream 1, so the tests can predict each draw with a reference
 * generator of the same seed.
 */
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit/Distributions.h"
#include "kit/DoubleExpression.h"
#include "kit/Error.h"
#include "kit/FunctionType.h"
#include "kit/Module.h"
#include "kit/ModuleType.h"
#include "kit/Param.h"
#include "kit/Rng.h"
#include "kit/Simulation.h"
#include "tests/error_text.h"
#include "tests/kit/KitTest_helper.h"

namespace {

class Plain : public kit::SimpleModule {
 public:
  void handleMessage(kit::Message* msg) override { delete msg; }
};

const kit::ParamDecl kParams[] = {{"p", kit::NUMERIC}, {"q", kit::NUMERIC}};

// uniform(0, 1) from the context module's stream 0; counts its objects.
class UniformExpr : public kit::DoubleExpression {
 public:
  // alive counts the live instances, so tests can see when a parameter duplicates its expression
  // or deletes it on overwrite.
  UniformExpr() { ++alive; }
  ~UniformExpr() override { --alive; }
  // Each copy gets its own new object, which is why every expression-valued assignment raises
  // alive by one.
  std::unique_ptr<DoubleExpression> dup() const override { return std::make_unique<UniformExpr>(); }
  double evaluate() override { return kit::uniform(0.0, 1.0); }
  static int alive;
};
int UniformExpr::alive = 0;

class ParamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kit::registerModuleType("Plain", kit::createModuleOf<Plain>, {kParams, {}});
    std::vector<std::unique_ptr<kit::Rng>> rngs;
    // Clears the network left by an earlier test before the new streams and modules are set up.
    kit::simulation.deleteNetwork();
    rngs.push_back(std::make_unique<kit::MersenneTwister>(1));
    rngs.push_back(std::make_unique<kit::MersenneTwister>(2));
    kit::simulation.setRngs(std::move(rngs));
    m1 = kittest::create("Plain", "m1", nullptr);
    m2 = kittest::create("Plain", "m2", m1);
    m2->setRngMap({1});  // m2's local stream 0 is global stream 1
  }
  void TearDown() override {
    // Clears the context module so no later read draws on behalf of a module that is about to be
    // deleted.
    kit::simulation.setContextModule(nullptr);
    kit::simulation.deleteNetwork();
  }
  kit::Module* m1;
  kit::Module* m2;
};

TEST_F(ParamTest, ConstantsAndConversions) {
  kit::Param& p = m1->par("p");
  // An integer gives type 'L' and still reads as the double 7.0.
  p = 7;
  EXPECT_FALSE(p.isInput());
  EXPECT_EQ(p.type(), 'L');
  EXPECT_EQ(p.doubleValue(), 7.0);
  p = 2.75;
  EXPECT_EQ(p.type(), 'D');
  // 2.75 is truncated to 2 by both integer reads.
  EXPECT_EQ(p.longValue(), 2);
  EXPECT_EQ(p.intValue(), 2);
  p = true;
  EXPECT_EQ(p.type(), 'B');
  EXPECT_EQ(p.longValue(), 1);
  p.setStringValue("abc");
  EXPECT_EQ(p.stringValue(), "abc");
  // A string value has no numeric reading, so doubleValue throws.
  EXPECT_THROW(p.doubleValue(), kit::RuntimeError);
}

TEST_F(ParamTest, ExpressionCopiesAreIndependentAndEachReadIsAFreshDraw) {
  // An unowned parameter holding the first expression: alive is 1 here.
  kit::Param scratch(nullptr, "scratch", kit::NUMERIC);
  scratch.setDoubleValue(std::make_unique<UniformExpr>());
  m1->par("p") = scratch;  // duplicated
  m2->par("q") = m1->par("p");
  // Three objects: scratch's own, p's duplicate, and q's duplicate of p's.
  EXPECT_EQ(UniformExpr::alive, 3);
  EXPECT_EQ(m2->par("q").type(), 'X');
  m1->par("p") = 5;  // later changes of the source do not reach the copy
  // Overwriting p with a constant deletes p's expression, leaving scratch's and q's: 3 becomes 2.
  EXPECT_EQ(UniformExpr::alive, 2);
  EXPECT_EQ(m2->par("q").type(), 'X');

  // Draws come from the reading module's (mapped) stream 0.
  kit::simulation.setContextModule(m2);
  // Each read calls evaluate again, so r1 and r2 are the first two outputs of global stream 1
  // (seed 2), and global stream 0 stays untouched.
  double r1 = m2->par("q").doubleValue();
  double r2 = m2->par("q").doubleValue();
  kit::MersenneTwister ref(2);
  EXPECT_EQ(r1, ref.doubleRand());
  EXPECT_EQ(r2, ref.doubleRand());
  EXPECT_EQ(kit::simulation.globalRng(0)->numDrawn(), 0u);

  // A parameter of type 'X' always holds an expression: none is refused and
  // the value stays.
  EXPECT_THROW(m2->par("q").setDoubleValue(std::unique_ptr<kit::DoubleExpression>()), std::invalid_argument);
  EXPECT_EQ(m2->par("q").type(), 'X');
  EXPECT_EQ(UniformExpr::alive, 2);
}

TEST_F(ParamTest, FunctionCallsEvaluateAtEveryRead) {
  const kit::FunctionType* u = kit::FunctionType::get("uniform", 2);
  double args[2] = {10.0, 20.0};
  // The function pointer and copies of both arguments are stored, so the later change to args[0]
  // leaves 10.0 in the call.
  m1->par("p").setFunctionValue(u, args, 2);
  EXPECT_EQ(m1->par("p").type(), 'F');
  // The call is kept with copies of its arguments, and handed back whole.
  args[0] = -1;
  const kit::Param::FunctionCall call = m1->par("p").functionCall();
  EXPECT_EQ(call.function, u);
  ASSERT_EQ(call.argc, 2);
  EXPECT_EQ(call.args[0], 10.0);
  EXPECT_EQ(call.args[1], 20.0);
  // q never got a function value, so its call reports a null function.
  EXPECT_EQ(m2->par("q").functionCall().function, nullptr);
  kit::simulation.setContextModule(m1);
  double a = m1->par("p").doubleValue();
  double b = m1->par("p").doubleValue();
  kit::MersenneTwister ref(1);
  // uniform(10, 20) maps a draw u to 10 + 10·u, with u taken from global stream 0 (seed 1), which
  // m1 reads.
  EXPECT_EQ(a, 10.0 + 10.0 * ref.doubleRand());
  EXPECT_EQ(b, 10.0 + 10.0 * ref.doubleRand());
  EXPECT_NE(kit::FunctionType::find("triang", 4), nullptr);
  EXPECT_NE(kit::FunctionType::find("sqrt", 1), nullptr);
  EXPECT_EQ(testsupport::errorOf([] { kit::FunctionType::get("uniform", 1); }),
            "Function uniform with 1 args not found");
}

TEST_F(ParamTest, MissingGlobalStreamIsReported) {
  // The mapping to a missing global stream is accepted here; the error comes only when rng(0)
  // resolves it against the 2 global streams.
  m2->setRngMap({5});
  EXPECT_EQ(testsupport::errorOf([&] { m2->rng(0); }),
            "RNG index 5 is out of range (num-rngs=2, check the configuration)");
}

}  // namespace

namespace {

TEST(ParamRangeTest, IntegerReadsRefuseValuesOutsideTheirType) {
  kit::Param p(nullptr, "numNodes", kit::NUMERIC);
  p = 1e30;
  // 1e30 is outside the range of long, so the integer read throws.
  EXPECT_THROW(p.longValue(), kit::RuntimeError);
  p = 5000000000L;
  EXPECT_EQ(p.longValue(), 5000000000L);
  // 5000000000 fits in long but not in int, so only intValue refuses it.
  EXPECT_EQ(testsupport::errorOf([&] { (void)p.intValue(); }),
            "Value 5000000000 of parameter `numNodes' cannot be read as an integer");
  p = -7.9;
  // Conversion truncates toward zero: -7.9 reads as -7.
  EXPECT_EQ(p.intValue(), -7);
}

}  // namespace
