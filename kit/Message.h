// Message: the unit of communication between modules and of scheduling.
//
// A message is owned by exactly one party at a time: the module that created
// it or that it was delivered to (or the Queue/field in which that module
// keeps it), or the kit while it is in the future event set.  Whoever owns
// it deletes it, exactly once.  Deleting a message that is still scheduled
// removes it from the future event set first.
//
// Names are interned: a message holds a pointer to a shared, immutable copy
// of its name, so dup() and creation with a repeated name do not allocate.
//
// The kit counts messages created since the last reset and messages present
// (alive); the console shows both in its event banners.  Messages made with
// new come from the MessagePool, which also lists those still alive.
//
// Every message, made with new or kept as a member of a module, has an id:
// unique in the process, given in creation order when the object is
// constructed (a copy gets its own), never reused.  An event recorder names
// messages by it.
#ifndef ZORVIN_KIT_MESSAGE_H_
#define ZORVIN_KIT_MESSAGE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kit/SimTime.h"

namespace kit {

class Gate;
class Module;
class FutureEventSet;
class Simulation;

class Message {
 public:
  explicit Message(const char* name = nullptr, int kind = 0);
  Message(const Message& other);  // copies the fields, not the scheduling state
  Message& operator=(const Message&) = delete;
  virtual ~Message();

  static void* operator new(size_t size);
  static void operator delete(void* p, size_t size);

  // A new message with the same fields, owned by the current context module.
  virtual Message* dup() const { return new Message(*this); }
  virtual const char* className() const { return "Message"; }

  // "" when the message has no name.
  uint64_t id() const { return id_; }
  // The id that the next message created will get.
  static uint64_t nextId() { return nextId_; }

  const char* name() const { return name_ ? name_ : ""; }
  void setName(const char* name);

  int kind() const { return kind_; }
  void setKind(int k) { kind_ = k; }
  // Scheduling priority: at equal arrival times, smaller values come first.
  // The model also uses it as the tournament priority of a data message (its
  // node's index), so the two cannot change apart: a different tournament
  // priority also reorders the events at equal times, and with them the run.
  int priority() const { return priority_; }
  void setPriority(int p) { priority_ = p; }
  long length() const { return length_; }
  void setLength(long l) { length_ = l; }
  SimTime timestamp() const { return timestamp_; }
  void setTimestamp();  // the current simulated time
  void setTimestamp(SimTime t) { timestamp_ = t; }

  // Valid once the message has been scheduled or sent.
  SimTime arrivalTime() const { return arrivalTime_; }
  // Module that last sent (or scheduled) the message; -1 before that.
  int senderModuleId() const { return senderModuleId_; }
  // Gate the message arrived on; nullptr for a self-message.
  Gate* arrivalGate() const { return arrivalGate_; }
  Module* arrivalModule() const { return arrivalModule_; }
  // True when it arrived on the gate of that name, or on any element of the
  // gate vector of that name.
  bool arrivedOn(const char* gateName) const;
  bool isSelfMessage() const { return arrivalGate_ == nullptr; }
  bool isScheduled() const { return fesHandle_ != kUnscheduled; }

  // Owner module (nullptr while the kit holds it).
  Module* owner() const { return owner_; }
  void setOwner(Module* m) { owner_ = m; }

  // Owner's full path, ".", and the name.
  std::string fullPath() const;
  // One-line description used by message traces.
  std::string info() const;

  // Counters since the last resetCounters().
  static long createdCount() { return created_; }
  static long presentCount() { return present_; }
  static void resetCounters() { created_ = 0; }

  // Every message made with new and not yet deleted, oldest first (used to
  // find undisposed objects); the second only those a module owns.
  static std::vector<Message*> liveMessages();
  static std::vector<Message*> liveOwnedMessages();

 private:
  friend class FutureEventSet;
  friend class Simulation;
  friend class Module;

  void countCreation();
  void countDeletion();

  static uint64_t nextId_;
  const char* name_ = nullptr;
  int kind_ = 0;
  int priority_ = 0;
  long length_ = 0;
  SimTime timestamp_ = 0;
  SimTime arrivalTime_ = 0;
  int senderModuleId_ = -1;
  static constexpr uint32_t kUnscheduled = UINT32_MAX;
  uint32_t fesHandle_ = kUnscheduled;  // the future event set's handle while scheduled
  Gate* arrivalGate_ = nullptr;
  Module* arrivalModule_ = nullptr;
  Module* owner_ = nullptr;
  // Last, away from what every event reads.  Also the copy constructor's:
  // a copy is a new message.
  uint64_t id_ = nextId_++;

  static long created_;
  static long present_;
};

// Interned copy of a name; equal texts give the same pointer.
const char* internName(const char* name);

}  // namespace kit

#endif  // ZORVIN_KIT_MESSAGE_H_
