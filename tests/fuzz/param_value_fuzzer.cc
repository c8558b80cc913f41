// Classifies arbitrary text by the parameter conversion rules and assigns
// the result to a parameter (XML documents are classified but not read, so
// no file is touched); also runs the plain value conversions on it.
// Invariants: an accepted value leaves the parameter assigned, and a
// function call names a registered function with 0 to 4 arguments.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kit/FunctionType.h"
#include "kit/Param.h"
#include "run/config/ParamValue.h"
#include "run/config/ValueConversions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  run::ParamValue v;
  if (run::ParamValue::parse(text, v)) {
    if (v.kind == run::ParamValue::FUNCTION &&
        (v.function == nullptr || v.argCount < 0 || v.argCount > 4 || v.function->argCount() != v.argCount))
      std::abort();
    if (v.kind != run::ParamValue::XMLDOC) {
      kit::Param p(nullptr, "fuzz.p", kit::NUMERIC);
      v.assign(p, std::string());
      if (p.isInput()) std::abort();
      p.toString();
    }
  }

  bool b;
  long l;
  double d;
  run::parseBool(text, b);
  run::parseInt(text, l);
  run::parseReal(text, d);
  run::parseTime(text, d);
  run::resolveFilenames(text, "/base/dir/");
  return 0;
}
