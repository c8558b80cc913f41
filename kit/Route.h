// Route: a gate through which a module sends again and again, with the end
// of its connection chain resolved once.
//
// Sending through a gate reads the gate and the gate at the end of its chain
// to find the receiving module; in a large network these objects are cold in
// the cache at nearly every send.  A route keeps the start gate, the end gate
// and its module side by side, so a send through it reads none of them.
//
// Contract: a route is resolved at its first send, with exactly the checks
// (and error texts) of a send through its start gate, raised in the same
// order at the same moment.  It stays valid while the connections do not
// change; the kit changes them only while a network is built, before any
// module sends.
#ifndef ZORVIN_KIT_ROUTE_H_
#define ZORVIN_KIT_ROUTE_H_

namespace kit {

class Gate;
class Module;

class Route {
 public:
  // An empty route; sending through it is refused.
  Route() = default;
  explicit Route(Gate* start) : start_(start) {}

  Gate* start() const { return start_; }

 private:
  friend class SimpleModule;

  bool resolved() const { return end_ != nullptr; }
  void resolve();

  Gate* start_ = nullptr;
  // Set by resolve(): the last gate of the chain, its module when that is a
  // simple module's input (else nullptr), and the start gate's direction.
  Gate* end_ = nullptr;
  Module* receiver_ = nullptr;
  bool startIsOutput_ = false;
};

}  // namespace kit

#endif  // ZORVIN_KIT_ROUTE_H_
