/*
 * Keeps messages in a vector whose live part starts at first_. pop() advances first_ instead of
 * shifting, and compacts once the dead prefix is at least half of the vector. With a compare
 * function, insert() walks the live part and places the message before the first element it does
 * not order after; without one, it appends. The queue deletes messages still held when it is
 * cleared or destroyed.
 */
#include "kit/Queue.h"

#include <algorithm>

#include "kit/Message.h"
#include "kit/Simulation.h"

namespace kit {

Queue::Queue(const char* name, CompareFunc cmp, bool ascending)
    : name_(name ? name : ""), cmp_(cmp), ascending_(ascending) {}

Queue::~Queue() { clear(); }

void Queue::setup(CompareFunc cmp, bool ascending) {
  cmp_ = cmp;
  ascending_ = ascending;
}

void Queue::insert(Message* msg) {
  // Ownership passes to the context module at insert time, whichever path it takes.
  msg->setOwner(simulation.contextModule());
  if (cmp_ == nullptr) {
    items_.push_back(msg);
    return;
  }
  // The scan starts at first_ because the slots before it are already taken out.
  auto it = items_.begin() + static_cast<std::ptrdiff_t>(first_);
  for (; it != items_.end(); ++it) {
    int c = cmp_(msg, *it);
    // Descending order uses c >= 0, so in both orders a new message goes before its equals.
    if (ascending_ ? c <= 0 : c >= 0) break;
  }
  items_.insert(it, msg);
}

Message* Queue::remove(Message* msg) {
  auto it = std::find(items_.begin() + static_cast<std::ptrdiff_t>(first_), items_.end(), msg);
  if (it == items_.end()) return nullptr;
  items_.erase(it);
  return msg;
}

Message* Queue::pop() {
  if (empty()) return nullptr;
  Message* m = items_[first_++];
  // When the last message is taken, the vector empties and no longer holds dead slots.
  if (first_ == items_.size()) {
    items_.clear();
    first_ = 0;
  } else if (2 * first_ >= items_.size()) {
    items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(first_));
    first_ = 0;
  }
  return m;
}

// Each message is popped before it is deleted, so the queue never holds a freed pointer.
void Queue::clear() {
  while (!empty()) delete pop();
}

}  // namespace kit
