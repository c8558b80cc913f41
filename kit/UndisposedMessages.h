// UndisposedMessages: while a network is deleted, the messages that its
// modules own and do not delete, and the paths under which they are listed.
//
// begin() notes every live message that a module owns, with that owner.  A
// noted message deleted during the deletion counts off its owner
// (deleted()).  Once a module's own destructor has run, while its parents
// still stand to name it, moduleDestroyed() takes its path only if it still
// has a noted message: a network that disposes of everything builds no path
// at all.  After the deletion, ownerPath() names the owner of each message
// left: the owner noted for it, or else, for a message a module came to own
// during the deletion, that module if its path was taken.
//
// Costs: begin() O(n log n) for n noted messages, 16 bytes each;
// deleted() and moduleDestroyed() O(log n); nothing when not active.
#ifndef ZORVIN_KIT_UNDISPOSEDMESSAGES_H_
#define ZORVIN_KIT_UNDISPOSEDMESSAGES_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kit {

class Message;
class Module;

class UndisposedMessages {
 public:
  void begin(const std::vector<Message*>& live);
  bool active() const { return active_; }
  void deleted(const Message* m);
  void moduleDestroyed(const Module& m);
  // Whether m was noted, or its present owner was noted as an owner: such a
  // message left after the deletion is undisposed.
  bool undisposed(const Message* m) const;
  // The path of m's owner; nullptr when it was not taken.
  const std::string* ownerPath(const Message* m) const;
  // Frees everything.
  void end();

 private:
  struct Noted {
    const Message* msg;
    uint32_t owner;  // into owners_
    bool gone;       // deleted: a later message at its address is another
  };
  struct Owner {
    const Module* module;
    uint32_t live;  // noted messages not deleted
    int32_t path;   // into paths_, -1 while not taken
  };
  // The noted message at m's address, gone or not.
  Noted* find(const Message* m);
  const Noted* findLive(const Message* m) const;
  const Owner* findOwner(const Module* m) const;

  bool active_ = false;
  std::vector<Noted> noted_;   // by message
  std::vector<Owner> owners_;  // by module
  std::vector<std::string> paths_;
};

}  // namespace kit

#endif  // ZORVIN_KIT_UNDISPOSEDMESSAGES_H_
