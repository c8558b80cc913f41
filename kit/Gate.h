// Gate: an input or output port of a module, possibly an element of a gate
// vector.  Gates are connected without channels (no delay, no errors): a
// message sent on a gate travels along the chain of connections and arrives
// on the last gate of the chain, which must belong to a simple module.
//
// A network holds a dozen gates per node, so a gate is small (32 bytes):
// its name and direction come from its declaration in the owner's module
// interface, of which it keeps the position; its index and flags share one
// word.  A gate keeps no cache of where its chain ends: sends that repeat
// go through a Route (kit/Route.h), which resolves the chain once.
#ifndef ZORVIN_KIT_GATE_H_
#define ZORVIN_KIT_GATE_H_

#include <cstdint>
#include <string>

namespace kit {

class Module;

class Gate {
 public:
  enum Type : char { INPUT = 'I', OUTPUT = 'O' };
  // The largest index a gate can have (a larger gate vector would need
  // tens of GiB).
  static constexpr int MAX_INDEX = (1 << 28) - 1;

  // `declaration`: the position of the gate's declaration among the gates
  // of the owner's interface (ModuleInterface::gates()).
  Gate(Module* owner, uint16_t declaration, Type type, int index, bool isVectorElement)
      : owner_(owner),
        index_(index),
        declaration_(declaration),
        isOutput_(type == OUTPUT),
        isVector_(isVectorElement) {}
  Gate(const Gate&) = delete;
  Gate& operator=(const Gate&) = delete;

  Module* ownerModule() const { return owner_; }
  // Name without index ("from_dg" for every element of that vector).
  const std::string& name() const;
  // "from_dg[2]" for a vector element, else the name.
  std::string fullName() const;
  // Owner's full path, ".", full name.
  std::string fullPath() const;
  Type type() const { return isOutput_ ? OUTPUT : INPUT; }
  int index() const { return index_; }
  bool isVector() const { return isVector_; }

  // Connects this gate to `to` without a channel.
  void connectTo(Gate* to);
  Gate* toGate() const { return to_; }
  Gate* fromGate() const { return from_; }
  // The last gate of the chain that starts here (this gate when unconnected).
  Gate* destinationGate() const;
  // Whether the chain ends at an input gate of a simple module.
  bool leadsToSimpleInput() const;

 private:
  friend class Module;

  Module* owner_;
  Gate* to_ = nullptr;
  Gate* from_ = nullptr;
  int32_t index_;
  uint16_t declaration_;
  bool isOutput_;
  bool isVector_;
};

}  // namespace kit

#endif  // ZORVIN_KIT_GATE_H_
