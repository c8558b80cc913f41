// Queue: messages kept in order by a compare function.  With ascending
// order a new message is inserted in front of the first queued message that
// compares greater than or equal to it (compare(new, queued) <= 0), else at
// the tail; so the head is the smallest, and among equals the one inserted
// last.  Without a compare function the queue is FIFO (insert at the tail).
// The queue owns what it holds: it sets the message's owner to the module
// that was the context when inserting, and deletes what is left when it is
// destroyed.
//
// Every node's MAC holds one, mostly short or empty: an empty queue
// allocates nothing.  Taking the head is amortised constant time however
// long the queue grows.
#ifndef ZORVIN_KIT_QUEUE_H_
#define ZORVIN_KIT_QUEUE_H_

#include <cstddef>
#include <string>
#include <vector>

namespace kit {

class Message;

class Queue {
 public:
  using CompareFunc = int (*)(Message* a, Message* b);

  explicit Queue(const char* name = nullptr, CompareFunc cmp = nullptr, bool ascending = true);
  ~Queue();
  Queue(const Queue&) = delete;
  Queue& operator=(const Queue&) = delete;

  void setName(const char* name) { name_ = name ? name : ""; }
  const std::string& name() const { return name_; }
  void setup(CompareFunc cmp, bool ascending);

  void insert(Message* msg);
  // nullptr when empty.
  Message* head() const { return empty() ? nullptr : items_[first_]; }
  Message* tail() const { return empty() ? nullptr : items_.back(); }
  // Takes msg out (the caller owns it); returns msg, or nullptr if absent.
  Message* remove(Message* msg);
  // Takes the head out; nullptr when empty.
  Message* pop();
  int length() const { return static_cast<int>(items_.size() - first_); }
  bool empty() const { return first_ == items_.size(); }
  Message* get(int i) const { return items_[first_ + static_cast<size_t>(i)]; }
  // Deletes everything held.
  void clear();

 private:
  std::string name_;
  CompareFunc cmp_;
  bool ascending_;
  // The queue is items_[first_ ..]; the slots before first_ were taken out
  // at the head and are dropped once they are half of the vector.
  std::vector<Message*> items_;
  size_t first_ = 0;
};

}  // namespace kit

#endif  // ZORVIN_KIT_QUEUE_H_
