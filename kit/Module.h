// Module: a node of the module tree of a run.
//
// SimpleModule has behaviour (initialize, handleMessage, finish) and may
// send and schedule messages; CompoundModule only holds submodules and builds
// them in doBuildInside().  Modules are created through ModuleType::create(),
// which gives them the parameters and gates of their type's interface, an id
// and their place in the parent's submodule list (creation order), and
// deleted by Simulation::deleteNetwork().
//
// Naming: name() "node", fullName() "node[3]" for a vector element,
// fullPath() "ZorvinNet.node[3].mac".
//
// Random numbers: rng(k) is local stream k of the module, mapped to a global
// stream by the module's stream map (identity without a map).
//
// Memory: a network holds five modules per node, so a module is small and
// takes its memory from ModuleMemory (kit/ModuleMemory.h), where the
// modules of a node lie side by side in creation order.  Right behind the
// module object comes one block with its gates, its parameters and the
// element lists of its gate vectors, made once when the module is created
// with exactly the interface's counts; its names are shared texts
// (kit/SharedText.h).  Parameters and gates never move: references and
// pointers to them stay valid for the module's life.
#ifndef ZORVIN_KIT_MODULE_H_
#define ZORVIN_KIT_MODULE_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "kit/Gate.h"
#include "kit/Param.h"
#include "kit/Route.h"
#include "kit/SimTime.h"

namespace kit {

class Message;
class ModuleInterface;
class ModuleType;
class Rng;

class Module {
 public:
  Module();
  virtual ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;
  static void* operator new(size_t size);
  static void operator delete(void* p);

  // Identity and place in the tree.
  const std::string& name() const { return *name_; }
  std::string fullName() const;
  std::string fullPath() const;
  // Class name shown in event banners and errors (the registered type's;
  // "" for a module made without a type).
  const std::string& className() const;
  int id() const { return id_; }
  // Index in the submodule vector (0 when not a vector element).
  int index() const { return index_; }
  // Size of the submodule vector (1 when not a vector element).
  int size() const { return vectorSize_; }
  bool isVector() const { return vectorSize_ >= 0 && isVector_; }
  Module* parentModule() const { return parent_; }
  const ModuleType* moduleType() const { return type_; }
  virtual bool isSimple() const = 0;

  // Submodules in creation order.
  std::span<Module* const> submodules() const { return {children_, numChildren_}; }
  // nullptr when absent.  With an index, the element of a submodule vector.
  Module* submodule(const char* name, int index = -1) const;

  // Parameters, in declaration order.  par(name) raises
  // "Unknown parameter `%s' of module %s" when absent.
  int numParams() const { return numParams_; }
  Param& par(int i) { return params()[i]; }
  Param& par(const char* name);
  bool hasPar(const char* name) const;
  // Reads every parameter still marked input, in declaration order.
  void readInputParams();

  // Gates.  gate(name) raises "%s has no gate named %s", gate(name, index)
  // "%s has no gate %s[%d]" (first %s: the module's full path).
  Gate* gate(const char* name);
  Gate* gate(const char* name, int index);
  bool hasGate(const char* name) const;
  int gateSize(const char* name) const;
  // Resizes a gate vector (it starts with size 0).  Elements that stay keep
  // their addresses.  A size beyond Gate::MAX_INDEX + 1 raises "Gate vector
  // size %s[%d] of %s: at most %d gates" before anything is allocated.
  void setGateSize(const char* name, int size);

  // Display strings are kept for a graphical interface; they have no effect
  // on a console run.  Setting a display string and showing a bubble are
  // reported to the active event recorder (EventRecorder); the background
  // display string, which only decorates a compound module's inside, is not.
  void setDisplayString(const std::string& s, bool immediate = true);
  void setBackgroundDisplayString(const std::string& s, bool immediate = true);
  // The same with a shared text (kit/SharedText.h), which is not copied:
  // for the fixed display strings that a build gives every module of a kind.
  void setSharedDisplayString(const std::string& shared);
  void setSharedBackgroundDisplayString(const std::string& shared) { backgroundDisplayString_.share(shared); }
  std::string displayString() const { return displayString_.str(); }
  std::string backgroundDisplayString() const { return backgroundDisplayString_.str(); }
  void bubble(const char* text);

  // Builds the inside of a compound module (runs doBuildInside with this
  // module as context); nothing for a simple module.
  void buildInside();

  // Multi-stage initialisation: initialize(stage) is called for every stage
  // below numInitStages(), stage by stage over the whole tree.
  virtual int numInitStages() const { return 1; }
  virtual void initialize(int stage) {
    if (stage == 0) initialize();
  }
  virtual void initialize() {}
  virtual void finish() {}

  // Local stream k (mapped).  Raises "RNG index %d is out of range
  // (num-rngs=%d, check the configuration)" for a missing global stream.
  Rng* rng(int k);
  void setRngMap(std::vector<int> map);
  const std::vector<int>& rngMap() const;

  // Results.
  void recordScalar(const char* name, double value);

  // Per-module console output flag.
  bool outputEnabled() const { return outputEnabled_; }
  void setOutputEnabled(bool b) { outputEnabled_ = b; }

  // Watches: only their names are kept, as shared texts.
  void addWatch(const char* name);
  const std::vector<const std::string*>& watches() const;

 protected:
  virtual void doBuildInside() {}

 private:
  friend class ModuleType;
  friend class Simulation;

  // A text that is either a shared text or owned, of exactly its length
  // (without NUL characters); nothing at all when empty.  One word: the
  // lowest bit tells an owned text (an allocation, aligned) from a shared
  // one (a std::string, aligned too).
  class DisplayText {
   public:
    DisplayText() = default;
    DisplayText(const DisplayText&) = delete;
    DisplayText& operator=(const DisplayText&) = delete;
    ~DisplayText() { release(); }
    void set(const std::string& s);
    void share(const std::string& shared);
    std::string str() const;

   private:
    void release();
    uintptr_t bits_ = 0;
  };

  // What few modules have: a stream map.
  struct Extras {
    std::vector<int> rngMap;
  };
  Extras& extras();

  // The elements of one gate vector: an array of pointers (each element
  // allocated alone, so that resizing moves none), in the interface block.
  struct GateVector {
    Gate** elements;
    uint32_t size;
    uint32_t capacity;
  };

  // The declared gates: a scalar gate itself, or for a gate vector a gate
  // that holds its name and direction, whose index is -1 - (the position of
  // its GateVector).
  static bool declaresVector(const Gate& g) { return g.index() < 0; }
  Gate* gates() const;
  Param* params() const;
  GateVector* gateVectors() const;
  Gate* findGate(const char* name) const;
  GateVector& elementsOf(const Gate* declaration) const { return gateVectors()[-1 - declaration->index()]; }
  void resizeElements(GateVector& v, const Gate* declaration, uint32_t size);
  void addChild(Module* m);
  static constexpr uint32_t kMinChildren = 4;

  // Called once by ModuleType::create, before anything else reads them.
  void declareInterface(const ModuleInterface* iface);
  void destroyInterface();

  const std::string* name_;
  Module* parent_ = nullptr;
  const ModuleType* type_ = nullptr;
  // Submodules: numChildren_ of them, in an array whose capacity is the
  // least power of two (at least kMinChildren) that holds them.
  Module** children_ = nullptr;
  // One block: numGates_ gates, numParams_ parameters, then one GateVector
  // for each declared gate vector.
  char* interface_ = nullptr;
  DisplayText displayString_;
  DisplayText backgroundDisplayString_;
  // A shared list (every module with the same watch names points to it).
  const std::vector<const std::string*>* watches_ = nullptr;
  std::unique_ptr<Extras> extras_;
  int id_ = -1;
  int index_ = 0;
  int vectorSize_ = 1;
  uint32_t numChildren_ = 0;
  uint16_t numParams_ = 0;
  uint16_t numGates_ = 0;
  bool isVector_ = false;
  bool outputEnabled_ = true;
};

// Iterates over a module's submodules in creation order:
//   for (SubmoduleIterator it(m); !it.end(); it++) use(it());
class SubmoduleIterator {
 public:
  explicit SubmoduleIterator(const Module* m) : m_(m) {}
  bool end() const { return i_ >= m_->submodules().size(); }
  Module* operator()() const { return m_->submodules()[i_]; }
  SubmoduleIterator& operator++(int) {
    ++i_;
    return *this;
  }

 private:
  const Module* m_;
  size_t i_ = 0;
};

class SimpleModule : public Module {
 public:
  bool isSimple() const override { return true; }

  virtual void handleMessage(Message* msg) = 0;

  // Sends msg on the output gate; it arrives at the end of the gate's
  // connection chain at simTime() (+ delay).  The message then belongs to
  // the kit until delivered.
  void send(Message* msg, const char* gateName);
  void send(Message* msg, const char* gateName, int index);
  void send(Message* msg, Gate* gate);
  void sendDelayed(Message* msg, SimTime delay, const char* gateName);
  void sendDelayed(Message* msg, SimTime delay, Gate* gate);
  // Delivers msg to the end of the connection chain that starts at `gate`
  // (normally another module's input gate).
  void sendDirect(Message* msg, SimTime delay, Gate* gate);
  // The same through a route (see Route): what the send through the route's
  // start gate would do, without reading a gate.  The route is resolved at
  // its first use.
  void send(Message* msg, Route& route) { sendDelayed(msg, 0, route); }
  void sendDelayed(Message* msg, SimTime delay, Route& route);
  void sendDirect(Message* msg, SimTime delay, Route& route);
  // Schedules a self-message.  Raises a "currently scheduled" error when msg
  // is already scheduled.
  void scheduleAt(SimTime t, Message* msg);
  // Removes msg from the future event set if it is there; harmless
  // otherwise.  Returns msg.
  Message* cancelEvent(Message* msg);
  void cancelAndDelete(Message* msg);

  SimTime simTime() const;
  // Ends the run with a stop reason (not an error).
  [[noreturn]] void endSimulation();
};

// Starts loading what delivering a message to `m` reads first: the kit's
// part of the module (its first lines) and the first lines of the subclass's
// own fields, which follow it.  A hint only; any pointer is harmless.
inline void prefetchForDispatch(const Module* m) {
  const char* p = reinterpret_cast<const char*>(m);
  __builtin_prefetch(p);
  __builtin_prefetch(p + 64);
  __builtin_prefetch(p + sizeof(SimpleModule));
  __builtin_prefetch(p + sizeof(SimpleModule) + 64);
}

class CompoundModule : public Module {
 public:
  bool isSimple() const override { return false; }
};

}  // namespace kit

#endif  // ZORVIN_KIT_MODULE_H_
