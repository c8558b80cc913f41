// Parameter values as configuration entries write them: which texts are
// accepted, and the kind and value each one gives.
#include "run/config/ParamValue.h"

#include <gtest/gtest.h>

#include "kit/FunctionType.h"

namespace run {
namespace {

// Each row gives the text, whether parse accepts it, and the expected kind and value. The kind
// field is ignored on refused rows.
TEST(ParamValueTest, ConversionRulesInOrder) {
  struct Case {
    const char* text;
    bool accepted;
    ParamValue::Kind kind;
    // A single column holds the expected bool (nonzero for true), long or double, depending on the
    // kind.
    double number;  // bool/long/double value
    const char* str;
  };
  // Booleans take all lower, all upper or a capital first letter only. A quoted character gives
  // its code as a LONG, so 'A' is 65. An integer too large for a long falls back to DOUBLE. Time
  // units turn into seconds, so "10ms" is 0.01 and "1h 30m" is 3600 + 1800 = 5400. A negative time
  // is refused while a negative number is not.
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
    // ASSERT stops the test at the first row where acceptance differs, since checking the value of
    // a refused text would mean nothing.
    ASSERT_EQ(ParamValue::parse(c.text, v), c.accepted) << c.text;
    if (!c.accepted) continue;
    EXPECT_EQ(v.kind, c.kind) << c.text;
    // Each kind keeps its value in its own field, so only the field for the parsed kind is
    // compared.
    switch (v.kind) {
      case ParamValue::BOOL: EXPECT_EQ(v.boolValue, c.number != 0) << c.text; break;
      case ParamValue::LONG: EXPECT_EQ(v.longValue, static_cast<long>(c.number)) << c.text; break;
      case ParamValue::DOUBLE: EXPECT_DOUBLE_EQ(v.doubleValue, c.number) << c.text; break;
      case ParamValue::STRING: EXPECT_EQ(v.text, c.str) << c.text; break;
      default: ADD_FAILURE() << c.text;
    }
  }
}

// Function calls resolve to a registered function by name and argument count. Arguments follow the
// same number and time rules as plain values.
TEST(ParamValueTest, FunctionCallsAndXmlDocuments) {
  struct Case {
    const char* text;
    const char* function;  // nullptr: refused
    int argc;
    double args[3];
  };
  // Blanks inside the parentheses are allowed but not before them. uniform is known with two and
  // three arguments but not with one or five, and an empty or non-numeric argument is refused.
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
    // find is keyed by name and argument count, so the parsed call must point to exactly the
    // overload for its count.
    EXPECT_EQ(v.function, kit::FunctionType::find(c.function, c.argc)) << c.text;
    ASSERT_EQ(v.argCount, c.argc) << c.text;
    for (int k = 0; k < c.argc; ++k) EXPECT_DOUBLE_EQ(v.args[k], c.args[k]) << c.text;
  }

  ParamValue v;
  // An xmldoc call needs a quoted file name, which may hold blanks. The second argument, a quoted
  // path, is optional and empty when left out.
  ASSERT_TRUE(ParamValue::parse("xmldoc( \"a b.xml\" )", v));
  EXPECT_EQ(v.kind, ParamValue::XMLDOC);
  EXPECT_EQ(v.text, "a b.xml");
  EXPECT_EQ(v.xmlPath, "");
  // The same value object is reused; the second parse sets its path.
  ASSERT_TRUE(ParamValue::parse("xmldoc(\"a.xml\", \"/r/c[1]\")", v));
  EXPECT_EQ(v.xmlPath, "/r/c[1]");
  // Refused: an unquoted file name, a missing comma, a third argument and an unclosed quote.
  for (const char* bad :
       {"xmldoc(a.xml)", "xmldoc(\"a.xml\" \"p\")", "xmldoc(\"a.xml\", \"p\", \"q\")", "xmldoc(\"a.xml"})
    EXPECT_FALSE(ParamValue::parse(bad, v)) << bad;
}

}  // namespace
}  // namespace run
