// Queue: messages kept in order by a compare function.  With ascending
// order a new message is inserted in front of the first queued message that
// compares greater than or equal to it (compare(new, queued) <= 0), else at
// the tail; so the head is the smallest, and among equals the one inserted
// last.  Without a compare function the queue is FIFO (insert at the tail).
// The queue owns what it holds: it sets the message's owner to the module
// that was the context when inserting, and deletes what is left when it is
// destroyed.
#ifndef ZORVIN_KIT_QUEUE_H_
#define ZORVIN_KIT_QUEUE_H_

#include <deque>
#include <string>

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
  Message* head() const { return items_.empty() ? nullptr : items_.front(); }
  Message* tail() const { return items_.empty() ? nullptr : items_.back(); }
  // Takes msg out (the caller owns it); returns msg, or nullptr if absent.
  Message* remove(Message* msg);
  // Takes the head out; nullptr when empty.
  Message* pop();
  int length() const { return static_cast<int>(items_.size()); }
  bool empty() const { return items_.empty(); }
  Message* get(int i) const { return items_[i]; }
  // Deletes everything held.
  void clear();

 private:
  std::string name_;
  CompareFunc cmp_;
  bool ascending_;
  std::deque<Message*> items_;
};

}  // namespace kit

#endif  // ZORVIN_KIT_QUEUE_H_
