// What a piece of test code raises, for tests that compare error texts
// exactly: a call that raises nothing yields the text "<no error>", so a
// missing error shows as a difference instead of passing unnoticed.
#ifndef ZORVIN_TESTS_ERROR_TEXT_H_
#define ZORVIN_TESTS_ERROR_TEXT_H_

#include <string>

#include "kit/Error.h"

namespace testsupport {

// The kit::RuntimeError that f raises, with its module context; one without
// a module and with the text "<no error>" when f returns normally.  Other
// exceptions pass through.
template <class F>
kit::RuntimeError errorRaisedBy(F&& f) {
  try {
    f();
  } catch (const kit::RuntimeError& e) {
    return e;
  }
  return kit::RuntimeError("<no error>", nullptr);
}

// The text of the kit::RuntimeError that f raises, or "<no error>".
template <class F>
std::string errorOf(F&& f) {
  return errorRaisedBy(f).text();
}

}  // namespace testsupport

#endif  // ZORVIN_TESTS_ERROR_TEXT_H_
