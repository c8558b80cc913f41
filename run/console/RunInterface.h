// RunInterface: a user interface as the program drives it, once created by
// its UserInterfaceType: setUp(), then runLoop(), which executes the runs
// its own way and returns the exit code, then shutDown().  The console and
// the Browser interface are the two; each holds a RunSession that lives
// the runs' life.
#ifndef ZORVIN_RUN_RUNINTERFACE_H_
#define ZORVIN_RUN_RUNINTERFACE_H_

namespace run {

class RunInterface {
 public:
  virtual ~RunInterface() = default;
  virtual void setUp() = 0;
  // 1 when the interface is unusable, the run list is malformed or any run
  // failed, else 2 when SIGINT or SIGTERM ended the loop, else 0.
  virtual int runLoop() = 0;
  virtual void shutDown() = 0;
};

}  // namespace run

#endif  // ZORVIN_RUN_RUNINTERFACE_H_
