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
  msg->setOwner(simulation.contextModule());
  if (cmp_ == nullptr) {
    items_.push_back(msg);
    return;
  }
  auto it = items_.begin();
  for (; it != items_.end(); ++it) {
    int c = cmp_(msg, *it);
    if (ascending_ ? c <= 0 : c >= 0) break;
  }
  items_.insert(it, msg);
}

Message* Queue::remove(Message* msg) {
  auto it = std::find(items_.begin(), items_.end(), msg);
  if (it == items_.end()) return nullptr;
  items_.erase(it);
  return msg;
}

Message* Queue::pop() {
  if (items_.empty()) return nullptr;
  Message* m = items_.front();
  items_.pop_front();
  return m;
}

void Queue::clear() {
  while (!items_.empty()) {
    Message* m = items_.front();
    items_.pop_front();
    delete m;
  }
}

}  // namespace kit
