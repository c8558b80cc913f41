// FutureEventSet: the scheduled messages, one binary heap ordered by the
// total order (arrival time, message priority, insertion sequence number).
// The keys live inside the heap records, not behind the message pointer, so
// comparisons never touch the messages.  Every message knows its heap slot
// (kept up to date on every move), which makes removal O(log n).
#ifndef ZORVIN_KIT_FUTUREEVENTSET_H_
#define ZORVIN_KIT_FUTUREEVENTSET_H_

#include <cstdint>
#include <vector>

#include "kit/Message.h"
#include "kit/SimTime.h"

namespace kit {

class FutureEventSet {
 public:
  FutureEventSet() = default;
  FutureEventSet(const FutureEventSet&) = delete;
  FutureEventSet& operator=(const FutureEventSet&) = delete;

  // msg must not be scheduled.  Sets its arrival time.
  void insert(Message* msg, SimTime t);
  // nullptr when empty.
  Message* peek() const { return heap_.empty() ? nullptr : heap_[0].msg; }
  SimTime peekTime() const { return heap_[0].time; }
  // Removes and returns the first message; nullptr when empty.
  Message* pop();
  // Removes msg; it must be scheduled here.
  void remove(Message* msg);
  bool empty() const { return heap_.empty(); }
  int size() const { return static_cast<int>(heap_.size()); }
  // Deletes every message still scheduled.
  void clear();

 private:
  struct Record {
    SimTime time;
    int priority;
    uint64_t seq;
    Message* msg;
  };
  static bool before(const Record& a, const Record& b) {
    if (a.time != b.time) return a.time < b.time;
    if (a.priority != b.priority) return a.priority < b.priority;
    return a.seq < b.seq;
  }
  void siftUp(size_t i);
  void siftDown(size_t i);
  void place(size_t i, const Record& r) {
    heap_[i] = r;
    r.msg->heapIndex_ = static_cast<int>(i);
  }

  std::vector<Record> heap_;
  uint64_t nextSeq_ = 0;
};

}  // namespace kit

#endif  // ZORVIN_KIT_FUTUREEVENTSET_H_
