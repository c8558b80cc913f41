// mout: the module output stream.  An ordinary std::ostream (default
// formatting) whose text goes to a sink chosen by the console.  When output
// is disabled the stream is put in a failed state, so operator<< does not
// even format its argument; enabling clears that state.
//
// lineOpen() tells whether the last character written was not a line end,
// so the console can complete an unterminated line.
#ifndef ZORVIN_KIT_MODULEOUTPUT_H_
#define ZORVIN_KIT_MODULEOUTPUT_H_

#include <ostream>
#include <streambuf>

namespace kit {

class ModuleOutputSink {
 public:
  virtual ~ModuleOutputSink() = default;
  virtual void write(const char* s, std::streamsize n) = 0;
};

class ModuleOutputStream : public std::ostream {
 public:
  ModuleOutputStream();
  // Whether modules should show what only a graphical interface shows
  // (bubbles).  The console is not graphical; the kit makes the stream say
  // so while an event recorder takes such things down (EventRecorder).
  bool isGUI() const { return graphical_; }
  void setGraphical(bool graphical) { graphical_ = graphical; }
  void setEnabled(bool enabled);
  bool enabled() const { return enabled_; }
  // nullptr: standard output.
  void setSink(ModuleOutputSink* sink);
  bool lineOpen() const;
  void clearLineOpen();

 private:
  class Buf : public std::streambuf {
   public:
    ModuleOutputSink* sink = nullptr;
    bool lineOpen = false;

   protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
  };
  Buf buf_;
  bool enabled_ = true;
  bool graphical_ = false;
};

extern ModuleOutputStream mout;

}  // namespace kit

#endif  // ZORVIN_KIT_MODULEOUTPUT_H_
