// Environment: what the kit asks of the program around it.  The run layer
// implements it (configuration, prompt, console); the defaults here suit
// tests that use the kit alone: input parameters keep their values, no
// stream map, output enabled, undisposed objects listed on stdout.
#ifndef ZORVIN_KIT_ENVIRONMENT_H_
#define ZORVIN_KIT_ENVIRONMENT_H_

#include <string>

namespace kit {

class Message;
class Module;
class Param;

class Environment {
 public:
  enum class Phase { BUILD, INITIALIZE, EVENT, FINISH };

  virtual ~Environment() = default;

  // Gives an input parameter its value and clears its input mark, or raises
  // a RuntimeError.  Default: keeps the current value.
  virtual void readParam(Param& p);
  // Called by a build right after it assigned one of the network's design
  // values to `p`: when the configuration opens the design values and holds
  // a value for `p`, gives `p` that value and returns true; otherwise leaves
  // `p` as assigned and returns false.  Default: false.
  virtual bool readDesignValue(Param& p);
  // Called right after a module was created and attached to its parent,
  // before its parameters are read: map its streams, read its output flag.
  virtual void moduleCreated(Module* m);
  // Called when the kit makes `m` the context module for building,
  // initialising or finishing (not per event).  Default: nothing.
  virtual void contextChanged(Module* m, Phase phase);
  // Called for every send/schedule while Simulation::traceSends() is on.
  virtual void messageSent(const Message* msg);
  // An object still owned by a module when the network was deleted.
  // Default: writes "undisposed: (%s) %s\n" to stdout.
  virtual void undisposedObject(const std::string& className, const std::string& fullPath);
  // Whether undisposed objects are listed (deleted either way).
  virtual bool listUndisposed() const { return true; }
};

}  // namespace kit

#endif  // ZORVIN_KIT_ENVIRONMENT_H_
