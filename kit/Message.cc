/*
 * Creates, copies and destroys messages: names are interned in a process-wide table behind a small
 * cache keyed by the caller's pointer, storage comes from MessagePool, and each constructor makes
 * the simulation's current context module the owner and bumps the counters. The destructor takes a
 * still-scheduled message out of the future event set before notifying the simulation.
 */
#include "kit/Message.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_set>

#include "kit/Error.h"
#include "kit/Gate.h"
#include "kit/MessagePool.h"
#include "kit/Module.h"
#include "kit/Simulation.h"

namespace kit {

long Message::created_ = 0;
// Only creation and deletion change this count; resetCounters() leaves it alone.
long Message::present_ = 0;
uint64_t Message::nextId_ = 0;

namespace {

// Interned names live for the whole process; a direct-mapped cache keyed by
// the caller's pointer makes repeated creation with a literal name cheap.
// A hit is confirmed by comparing the text, so a reused buffer is safe.
struct NameCacheSlot {
  const char* key = nullptr;
  const char* interned = nullptr;
};
NameCacheSlot nameCache[64];

std::unordered_set<std::string>& internTable() {
  // Never freed, so interned pointers stay valid even while static destructors delete messages.
  static auto* table = new std::unordered_set<std::string>();
  return *table;
}

}  // namespace

void* Message::operator new(size_t size) { return MessagePool::allocate(size); }

void Message::operator delete(void* p, size_t size) { MessagePool::release(p, size); }

std::vector<Message*> Message::liveMessages() { return MessagePool::live(); }

std::vector<Message*> Message::liveOwnedMessages() {
  return MessagePool::live([](const Message& m) { return m.owner() != nullptr; });
}

const char* internName(const char* name) {
  // Null and empty names both become nullptr, which name() shows as "".
  if (name == nullptr || *name == '\0') return nullptr;
  // The low three bits are dropped and six are kept, so pointers 512 bytes apart share a slot and
  // evict each other.
  NameCacheSlot& slot = nameCache[(reinterpret_cast<uintptr_t>(name) >> 3) & 63];
  if (slot.key == name && std::strcmp(slot.interned, name) == 0) return slot.interned;
  // emplace returns the existing element for a repeated text, and a node of an unordered_set keeps
  // its address across rehashing, so the pointer lasts.
  const char* interned = internTable().emplace(name).first->c_str();
  slot.key = name;
  slot.interned = interned;
  return interned;
}

Message::Message(const char* name, int kind) : name_(internName(name)), kind_(kind) {
  owner_ = simulation.contextModule();
  countCreation();
}

// Neither fesHandle_ nor owner_ is copied: the copy starts unscheduled, its owner is the current
// context module, and its id comes from the member's initializer.
Message::Message(const Message& other)
    : name_(other.name_),
      kind_(other.kind_),
      priority_(other.priority_),
      length_(other.length_),
      timestamp_(other.timestamp_),
      arrivalTime_(other.arrivalTime_),
      senderModuleId_(other.senderModuleId_),
      arrivalGate_(other.arrivalGate_),
      arrivalModule_(other.arrivalModule_) {
  owner_ = simulation.contextModule();
  countCreation();
}

Message::~Message() {
  // Must come before messageDeleted(), so the simulation never holds a deleted message as an
  // event.
  if (isScheduled()) simulation.unschedule(this);
  simulation.messageDeleted(this);
  countDeletion();
}

void Message::countCreation() {
  ++created_;
  ++present_;
}

void Message::countDeletion() { --present_; }

void Message::setName(const char* name) { name_ = internName(name); }

void Message::setTimestamp() { timestamp_ = simulation.simTime(); }

bool Message::arrivedOn(const char* gateName) const {
  // Compares the name without its index, so any element of a gate vector matches.
  return arrivalGate_ != nullptr && arrivalGate_->name() == gateName;
}

std::string Message::fullPath() const {
  std::string p = owner_ ? owner_->fullPath() + "." : std::string();
  return p + name();
}

std::string Message::info() const {
  std::string s;
  s.append("(").append(className()).append(")").append(name());
  s.append(" kind=").append(std::to_string(kind_));
  s.append(" prio=").append(std::to_string(priority_));
  s.append(" length=").append(std::to_string(length_));
  if (arrivalModule_) {
    // With no arrival gate the message is a self-message, sent back to its own module.
    s.append(isSelfMessage() ? " self-message for " : " to ").append(arrivalModule_->fullPath());
    if (arrivalGate_) s.append(".").append(arrivalGate_->fullName());
  }
  s.append(strprintf(" arrival=%.12g", arrivalTime_));
  return s;
}

}  // namespace kit
