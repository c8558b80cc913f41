#include <gtest/gtest.h>

#include <deque>

#include "kit/Message.h"
#include "kit/Queue.h"

namespace {

int byPriority(kit::Message* a, kit::Message* b) { return a->priority() - b->priority(); }

kit::Message* withPrio(int p, const char* name) {
  auto* m = new kit::Message(name);
  m->setPriority(p);
  return m;
}

TEST(QueueTest, AscendingInsertsBeforeEqualOrGreater) {
  kit::Queue q;
  q.setName("MAC Queue");
  q.setup(byPriority, true);
  kit::Message* p5 = withPrio(5, "p5");
  kit::Message* p2a = withPrio(2, "p2a");
  kit::Message* p9 = withPrio(9, "p9");
  kit::Message* p2b = withPrio(2, "p2b");
  for (kit::Message* m : {p5, p2a, p9, p2b}) q.insert(m);
  ASSERT_EQ(q.length(), 4);
  EXPECT_EQ(q.get(0), p2b);  // among equals, the one queued last is first
  EXPECT_EQ(q.get(1), p2a);
  EXPECT_EQ(q.get(2), p5);
  EXPECT_EQ(q.get(3), p9);
  EXPECT_EQ(q.remove(p2a), p2a);
  delete p2a;
  EXPECT_EQ(q.pop(), p2b);
  delete p2b;
  EXPECT_EQ(q.head(), p5);
  EXPECT_EQ(q.remove(p2b), nullptr);  // no longer held
  // p5 and p9 are deleted by the queue.
}

TEST(QueueTest, DestructorDeletesHeldMessages) {
  long before = kit::Message::presentCount();
  {
    kit::Queue q("q", byPriority, true);
    q.insert(withPrio(1, "a"));
    q.insert(withPrio(1, "b"));
    EXPECT_EQ(kit::Message::presentCount(), before + 2);
  }
  EXPECT_EQ(kit::Message::presentCount(), before);
}

// Messages taken at the head leave the queue's storage only now and then;
// inserting, looking up and taking out must see the queue as it is, never
// the slots left behind.  A deque of the same operations is the model.
TEST(QueueTest, LongRunsOfInsertsAndPopsKeepOrder) {
  for (bool ordered : {false, true}) {
    SCOPED_TRACE(ordered);
    kit::Queue q("q", ordered ? byPriority : nullptr, true);
    std::deque<kit::Message*> model;
    auto modelInsert = [&](kit::Message* m) {
      auto it = model.begin();
      if (ordered) {
        while (it != model.end() && byPriority(m, *it) > 0) ++it;
      } else {
        it = model.end();
      }
      model.insert(it, m);
    };
    for (int round = 0; round < 300; round++) {
      kit::Message* m = withPrio((round * 7) % 11, "m");
      q.insert(m);
      modelInsert(m);
      if (round % 3 != 0) {
        kit::Message* head = q.pop();
        ASSERT_EQ(head, model.front()) << round;
        model.pop_front();
        delete head;
      }
      if (round % 17 == 0 && !model.empty()) {
        kit::Message* mid = model[model.size() / 2];
        ASSERT_EQ(q.remove(mid), mid);
        model.erase(model.begin() + static_cast<long>(model.size() / 2));
        delete mid;
      }
      ASSERT_EQ(q.length(), static_cast<int>(model.size()));
      for (size_t i = 0; i < model.size(); i++) ASSERT_EQ(q.get(static_cast<int>(i)), model[i]) << round;
      ASSERT_EQ(q.head(), model.empty() ? nullptr : model.front());
      ASSERT_EQ(q.tail(), model.empty() ? nullptr : model.back());
    }
  }
}

}  // namespace
