// Gate: an input or output port of a module, possibly an element of a gate
// vector.  Gates are connected without channels (no delay, no errors): a
// message sent on a gate travels along the chain of connections and arrives
// on the last gate of the chain, which must belong to a simple module.
//
// A network holds a dozen gates per node, so a gate is small: its name is
// a shared text (kit/SharedText.h), its index and flags share one word.
#ifndef ZORVIN_KIT_GATE_H_
#define ZORVIN_KIT_GATE_H_

#include <string>

namespace kit {

class Module;

class Gate {
 public:
  enum Type : char { INPUT = 'I', OUTPUT = 'O' };
  // The largest index a gate can have (a larger gate vector would need
  // tens of GiB).
  static constexpr int MAX_INDEX = (1 << 28) - 1;

  Gate(Module* owner, const char* name, Type type, int index, bool isVectorElement);
  // With the name already shared (sharedText()).
  Gate(Module* owner, const std::string& sharedName, Type type, int index, bool isVectorElement)
      : owner_(owner),
        name_(&sharedName),
        index_(index),
        isOutput_(type == OUTPUT),
        isVector_(isVectorElement),
        cachedLeadsToSimpleInput_(false) {}
  // A gate that goes away may be the end of someone's cached chain.
  ~Gate() { ++generation_; }
  Gate(const Gate&) = delete;
  Gate& operator=(const Gate&) = delete;

  Module* ownerModule() const { return owner_; }
  // Name without index ("from_dg" for every element of that vector).
  const std::string& name() const { return *name_; }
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
  // Cached: every send asks for it, and connections change only while a
  // network is built (any connectTo() invalidates every cache).
  Gate* destinationGate() const {
    if (cacheGeneration_ != generation_) refreshCache();
    return cachedDestination_;
  }
  // Whether the chain ends at an input gate of a simple module.
  bool leadsToSimpleInput() const {
    if (cacheGeneration_ != generation_) refreshCache();
    return cachedLeadsToSimpleInput_;
  }

 private:
  void refreshCache() const;

  Module* owner_;
  const std::string* name_;
  Gate* to_ = nullptr;
  Gate* from_ = nullptr;
  mutable Gate* cachedDestination_ = nullptr;
  mutable unsigned cacheGeneration_ = 0;
  // One word: an index up to MAX_INDEX and three flags.
  int index_ : 29;
  unsigned isOutput_ : 1;
  unsigned isVector_ : 1;
  mutable unsigned cachedLeadsToSimpleInput_ : 1;
  static unsigned generation_;  // starts at 1, so a new gate's cache is stale
};

}  // namespace kit

#endif  // ZORVIN_KIT_GATE_H_
