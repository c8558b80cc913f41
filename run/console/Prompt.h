// Prompt: asks for an input parameter's value on the terminal.  ask()
// writes the prompt (and "(default: %s) " when a default exists) to the run
// output, flushed, and reads one line of standard input: at most 511
// characters count, up to the first NUL; the rest of the line is read and
// dropped, so that it is not taken as the next answer.  Returns false when
// standard input is exhausted.
//
// The prompt is standard input's only reader: it takes the descriptor a
// byte at a time, waiting with waitReadableOrStop() before each read, so
// that it never blocks where a signal cannot wake it and never takes a byte
// beyond the answer.  A stop request, however it lands, ends the wait by
// raising kit::StopRequest.  A stream without a descriptor (in memory)
// never waits.
#ifndef ZORVIN_RUN_PROMPT_H_
#define ZORVIN_RUN_PROMPT_H_

#include <cstdio>
#include <string>

namespace run {

class RunOutput;

class Prompt {
 public:
  // `in` stands for the process's standard input.
  Prompt(RunOutput& output, std::FILE* in) : output_(output), in_(in) {}

  bool ask(const std::string& prompt, const std::string& defaultValue, bool hasDefault, std::string& answer);

 private:
  bool readLine(std::string& answer);
  // The next byte of standard input, or EOF at its end or on an error.
  int readByte();

  RunOutput& output_;
  std::FILE* in_;
};

}  // namespace run

#endif  // ZORVIN_RUN_PROMPT_H_
