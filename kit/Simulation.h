// Simulation: the one simulation of the process (the global `simulation`).
//
// It owns the future event set, the simulated time, the event number, the
// current context module, the module registry (by id), the global random-
// number streams and the result managers of the current run.
//
// A run, as the console drives it:
//   setupNetwork(type)      builds the module tree (context: module being built)
//   startRun()              time 0, event number 0, message counters reset
//   callInitialize()        stage by stage over the whole tree; in each stage
//                           parent before children, children in creation order
//                           (setupNetwork and callInitialize may raise
//                           StopRequest, see stopRequested)
//   run(limits, observer)   the event loop, until a stop rule holds
//                           (RunLimits); step() delivers one event
//   callFinish()            children before parent, creation order
//   deleteNetwork()         modules deleted, scheduled messages deleted,
//                           objects still owned by modules listed and deleted
//
// Event order: arrival time, then message priority (smaller first), then
// scheduling order.  While a module handles a message, simTime() is the
// message's arrival time.
#ifndef ZORVIN_KIT_SIMULATION_H_
#define ZORVIN_KIT_SIMULATION_H_

#include <csignal>
#include <memory>
#include <vector>

#include "kit/FutureEventSet.h"
#include "kit/RunLimits.h"
#include "kit/SimTime.h"

namespace kit {

class Environment;
class EventObserver;
class EventRecorder;
class Gate;
class Message;
class Module;
class NetworkType;
class OutputScalarManager;
class OutputVectorManager;
class Rng;

class Simulation {
 public:
  Simulation();
  ~Simulation();
  Simulation(const Simulation&) = delete;
  Simulation& operator=(const Simulation&) = delete;

  // Only events move the clock: between events it reads the arrival time of
  // the next pending event (see step()).
  SimTime simTime() const { return simTime_; }
  long eventNumber() const { return eventNumber_; }

  // The module whose code is running (nullptr outside any module).
  Module* contextModule() const { return context_; }
  void setContextModule(Module* m) { context_ = m; }
  // Local stream k of the context module; global stream k without one.
  Rng* contextRng(int k);

  // Modules.
  Module* systemModule() const { return systemModule_; }
  // nullptr for an unknown or deleted id.
  Module* module(int id) const;
  int lastModuleId() const { return static_cast<int>(modules_.size()) - 1; }
  // A dotted path such as "ZorvinNet.node[3].mac"; a path whose first
  // component is not the top-level module's name is taken relative to the
  // top-level module ("observer" is ZorvinNet.observer).  nullptr if absent.
  Module* moduleByPath(const char* path) const;

  // Global streams of the current run.  globalRng(i) raises "RNG index %d
  // is out of range (num-rngs=%d, check the configuration)".
  void setRngs(std::vector<std::unique_ptr<Rng>> rngs);
  int numRngs() const { return static_cast<int>(rngs_.size()); }
  Rng* globalRng(int i);

  // Collaborators (not owned).
  void setEnvironment(Environment* env);
  Environment* environment() const { return env_; }
  void setVectorManager(OutputVectorManager* m) { vectorManager_ = m; }
  OutputVectorManager* vectorManager() const { return vectorManager_; }
  void setScalarManager(OutputScalarManager* m) { scalarManager_ = m; }
  OutputScalarManager* scalarManager() const { return scalarManager_; }

  // When on, every send and schedule is reported to the environment.
  void setTraceSends(bool on) {
    traceSends_ = on;
    sendsWatched_ = traceSends_ || recorder_ != nullptr;
  }
  bool traceSends() const { return traceSends_; }
  // The recorder of the run, or nullptr (kit/EventRecorder.h): told of
  // every module created, display string set and bubble, of every event
  // before it is handled, of every send and schedule, and of the end of
  // run().  While one is set, mout says it is graphical.
  void setRecorder(EventRecorder* recorder);
  EventRecorder* recorder() const { return recorder_; }

  // Run life cycle.
  void setupNetwork(NetworkType* type);
  void startRun();
  void callInitialize();
  void callFinish();
  void deleteNetwork();
  bool hasNetwork() const { return systemModule_ != nullptr; }

  // Events.
  int fesSize() const { return fes_.size(); }
  // The first k pending events in the order they will be delivered (their
  // messages: arrival time, module, name, kind), the event set untouched.
  // For displays; O(n log k).
  std::vector<const Message*> nextEvents(size_t k) const { return fes_.firstEvents(k); }
  // Schedules msg to arrive at `module` at time t (gate nullptr: self).
  void schedule(Message* msg, SimTime t, Module* module, Gate* gate, int senderId);
  // Takes the scheduled msg out of the event set (cancel, or deletion of a
  // scheduled message).
  void unschedule(Message* msg) { fes_.remove(msg); }

  // Delivers the next event: the clock moves to its arrival time, its module
  // handles it (context and owner set), the event number increases, and the
  // clock moves on to the arrival time of the next pending event, if any,
  // so that it may already lie beyond the event just handled.  false, and
  // nothing changes, when the set is empty.
  bool step();
  // The event loop: steps until one of the rules of `limits` holds, or the
  // set is empty; `observer` (may be nullptr) sees every event.  Returns why
  // it stopped, after telling the recorder that the loop ended (unless it
  // only paused at the horizon).  An
  // exception from a handler or the observer ends the loop and passes
  // through (the recorder hears no end); the event that raised it counts as
  // not handled.
  RunEnd run(const RunLimits& limits, EventObserver* observer = nullptr);

  // Set by the program's SIGINT/SIGTERM handlers and never cleared by the
  // kit.  The event loop reads it between events.  checkStopRequest() raises
  // StopRequest while it is set; the kit calls it as each module is created
  // and before each module's initialize(), so that the set-up or the
  // initialisation of a large network notices a request at once.  finish()
  // is never interrupted: it writes the run's results.
  static volatile std::sig_atomic_t stopRequested;
  static void checkStopRequest() {
    if (stopRequested) raiseStopRequest();
  }
  [[noreturn]] static void raiseStopRequest();

  // Used by ModuleType::create and module destruction.
  int registerModule(Module* m);
  void deregisterModule(Module* m);

 private:
  SimTime simTime_ = 0;
  long eventNumber_ = 0;
  Module* context_ = nullptr;
  Module* systemModule_ = nullptr;
  std::vector<Module*> modules_;  // index = id; nullptr for deleted ids
  std::vector<std::unique_ptr<Rng>> rngs_;
  Environment* env_;
  OutputVectorManager* vectorManager_ = nullptr;
  OutputScalarManager* scalarManager_ = nullptr;
  bool traceSends_ = false;
  EventRecorder* recorder_ = nullptr;
  // traceSends_ or a recorder: a send is reported to someone.  One test per
  // send when nobody watches.
  bool sendsWatched_ = false;
  FutureEventSet fes_;

  // The first pending message, out of the set, with the clock at its time;
  // nullptr when the set is empty.
  Message* takeNextEvent();
  // msg handled by its module, counted, and the clock at the next event.
  void executeEvent(Message* msg);
  RunEnd loop(const RunLimits& limits, EventObserver* observer);
  void reportSend(const Message* msg);
};

extern Simulation simulation;

// Makes `m` the context module for the guard's lifetime and restores the
// one before however the scope is left (code run on behalf of a module
// outside its own events: creation, set-up, initialisation).
class ContextGuard {
 public:
  explicit ContextGuard(Module* m) : saved_(simulation.contextModule()) { simulation.setContextModule(m); }
  ~ContextGuard() { simulation.setContextModule(saved_); }
  ContextGuard(const ContextGuard&) = delete;
  ContextGuard& operator=(const ContextGuard&) = delete;

 private:
  Module* saved_;
};

}  // namespace kit

#endif  // ZORVIN_KIT_SIMULATION_H_
