// UserInterface: what the configuration and the run set-up need from the
// interface above them.  The run session (RunSession) implements it; tests
// use a fake.
//
//   runOutput()      the run output stream (standard output or the
//                    `output-file`).
//   putMessage(t)    a message of the platform (errors, warnings, stop
//                    reasons) in the message form "\n<!> %s\n\n", flushed.
//   askParameter()   writes the prompt (and "(default: %s) " when a default
//                    exists) to the run output, reads one line of at most 511
//                    characters from standard input and returns it without
//                    its line end.  Returns false when standard input is
//                    exhausted.
#ifndef ZORVIN_RUN_USERINTERFACE_H_
#define ZORVIN_RUN_USERINTERFACE_H_

#include <ostream>
#include <string>

namespace run {

class UserInterface {
 public:
  virtual ~UserInterface() = default;
  virtual std::ostream& runOutput() = 0;
  virtual void putMessage(const std::string& text) = 0;
  virtual bool askParameter(const std::string& prompt, const std::string& defaultValue, bool hasDefault,
                            std::string& answer) = 0;
};

}  // namespace run

#endif  // ZORVIN_RUN_USERINTERFACE_H_
