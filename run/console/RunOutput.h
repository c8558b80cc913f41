// RunOutput: where a console run writes: standard output, or the
// `output-file` once the console redirected to it.  Text written through
// file() and through stream() shares one stdio buffer and keeps its order.
//
// It is also the sink of the module output stream `mout`: a piece of module
// output is written as it comes (whether it should be shown at all is
// decided before, by switching `mout` on and off), flushed at once with
// autoflush on, and a line it leaves open is completed with a line end by
// completeModuleOutputLine() before the console writes a line of its own.
// Messages go out in the message form (MessageForm), flushed.
#ifndef ZORVIN_RUN_RUNOUTPUT_H_
#define ZORVIN_RUN_RUNOUTPUT_H_

#include <cstdio>
#include <ostream>
#include <streambuf>
#include <string>

#include "kit/ModuleOutput.h"

namespace run {

class RunOutput : public kit::ModuleOutputSink {
 public:
  explicit RunOutput(std::FILE* standardOutput);
  // Closes the output file, if any.
  ~RunOutput() override;
  RunOutput(const RunOutput&) = delete;
  RunOutput& operator=(const RunOutput&) = delete;

  std::FILE* file() const { return buf_.file; }
  std::ostream& stream() { return stream_; }
  // From here on the output goes to `f`, opened for `name`, which it owns.
  void redirectTo(std::FILE* f, const std::string& name);
  bool redirected() const { return outputFile_ != nullptr; }
  const std::string& fileName() const { return outputFileName_; }

  void setAutoflush(bool on) { autoflush_ = on; }
  // Flushes when autoflush is on.
  void autoflush() {
    if (autoflush_) std::fflush(file());
  }
  void putMessage(const std::string& text);
  void completeModuleOutputLine();

  // kit::ModuleOutputSink.
  void write(const char* s, std::streamsize n) override;

 private:
  class StdioBuf : public std::streambuf {
   public:
    std::FILE* file = nullptr;

   protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;
  };

  StdioBuf buf_;
  std::ostream stream_;
  std::FILE* outputFile_ = nullptr;
  std::string outputFileName_;
  bool autoflush_ = false;
};

}  // namespace run

#endif  // ZORVIN_RUN_RUNOUTPUT_H_
