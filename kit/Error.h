// Errors raised by the kit and by models.
//
// RuntimeError is the one error type of a run: it carries the text and, when
// a module was the current context at the moment it was raised, that
// module's class name and full path, so the console can show
// "Error in module (%s) %s: %s.".  Termination is a stop reason (not an
// error): the run ends normally and finish() is still called.
//
// Model assertions use ZASSERT(cond, text, source): a failed check raises
// "User error: ASSERT: condition <text> false, <source> line <line>".
#ifndef ZORVIN_KIT_ERROR_H_
#define ZORVIN_KIT_ERROR_H_

#include <exception>
#include <string>

namespace kit {

class Module;

// printf into a std::string.  A text that printf cannot produce (an invalid
// wide character, a result beyond INT_MAX characters, no memory for the
// conversion) raises a RuntimeError: a failed conversion is never an empty
// or partial text.
std::string strprintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

class RuntimeError : public std::exception {
 public:
  // Captures the current context module of the simulation, if any.
  explicit RuntimeError(std::string text);
  // Explicit context (nullptr for none).
  RuntimeError(std::string text, const Module* context);

  // printf-style constructors.
  static RuntimeError format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
  // The model's formatted-error call: the text gets the prefix "User error: ".
  static RuntimeError user(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

  const char* what() const noexcept override { return text_.c_str(); }
  const std::string& text() const { return text_; }
  bool hasModule() const { return hasModule_; }
  const std::string& moduleClassName() const { return moduleClass_; }
  const std::string& moduleFullPath() const { return modulePath_; }

 private:
  void captureContext(const Module* m);
  std::string text_;
  bool hasModule_ = false;
  std::string moduleClass_;
  std::string modulePath_;
};

// A stop reason raised from inside the event loop (e.g. endSimulation()).
class Termination : public RuntimeError {
 public:
  using RuntimeError::RuntimeError;
};

// The stop request of SIGINT or SIGTERM, raised outside the event loop (see
// Simulation::checkStopRequest()).  It never names a module: the request
// comes from outside, not from the module that happened to be the context.
class StopRequest : public Termination {
 public:
  static constexpr const char* TEXT = "SIGINT or SIGTERM received, exiting";
  StopRequest() : Termination(TEXT, nullptr) {}
};

// Throws the assertion error; never returns.
[[noreturn]] void assertionFailed(const char* conditionText, const char* source, int line);

}  // namespace kit

#define ZASSERT(cond, text, source)                                  \
  do {                                                               \
    if (!(cond)) ::kit::assertionFailed((text), (source), __LINE__); \
  } while (0)

#endif  // ZORVIN_KIT_ERROR_H_
