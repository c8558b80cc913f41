// The message pool: a released block is handed out again before any fresh
// one, the last released first; the pool grows past a slab without
// disturbing the messages it holds; and live() lists exactly the messages
// not released, oldest first, against a plain reference (the messages made
// and not deleted, in the order they were made), for both the pooled size
// and a subclass that comes from the general allocator.
#include <algorithm>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "kit/Message.h"
#include "kit/MessagePool.h"
#include "kit/Rng.h"

namespace {

class Wide : public kit::Message {
 public:
  using kit::Message::Message;
  char payload[40] = {};
};

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;  // every block from the general allocator
#else
constexpr bool kPooled = true;
#endif

// Reuse: released blocks come back last-released first, before any fresh
// block; a size other than a message's never takes a pooled block.
TEST(MessagePoolTest, ReleasedBlocksComeBackLastFirst) {
  if (!kPooled) GTEST_SKIP() << "sanitizer builds pool nothing";
  std::vector<kit::Message*> held;
  for (int i = 0; i < 8; ++i) held.push_back(new kit::Message("m"));
  std::vector<void*> released;
  for (int i : {2, 5, 0}) {
    released.push_back(held[i]);
    delete held[i];
    held[i] = nullptr;
  }
  auto* wide = new Wide("w");
  EXPECT_EQ(std::find(released.begin(), released.end(), static_cast<void*>(wide)), released.end());
  for (auto it = released.rbegin(); it != released.rend(); ++it) {
    held.push_back(new kit::Message("again"));
    EXPECT_EQ(static_cast<void*>(held.back()), *it);
  }
  delete wide;
  for (kit::Message* m : held) delete m;
}

// Growth: more messages than one slab holds, every block distinct, 16-byte
// aligned and intact after the pool has grown; then all are reused.
TEST(MessagePoolTest, GrowsPastSlabsAndKeepsMessagesIntact) {
  constexpr int kMany = 40000;  // over two slabs of 16,384 blocks
  std::vector<kit::Message*> made;
  for (int i = 0; i < kMany; ++i) {
    auto* m = new kit::Message("grow", i);
    m->setLength(i);
    made.push_back(m);
  }
  std::set<kit::Message*> distinct(made.begin(), made.end());
  EXPECT_EQ(distinct.size(), made.size());
  for (int i = 0; i < kMany; ++i) {
    ASSERT_EQ(reinterpret_cast<uintptr_t>(made[i]) % 16, 0u);
    ASSERT_EQ(made[i]->kind(), i);
    ASSERT_EQ(made[i]->length(), i);
  }
  const std::set<kit::Message*> blocks(made.begin(), made.end());
  for (kit::Message* m : made) delete m;
  made.clear();
  for (int i = 0; i < kMany; ++i) made.push_back(new kit::Message("again"));
  if (kPooled) {
    EXPECT_EQ(std::set<kit::Message*>(made.begin(), made.end()), blocks);
  }
  for (kit::Message* m : made) delete m;
}

// live() against the reference through random making and deleting of both
// sizes, the owned filter included (messages made outside any module have
// no owner).
TEST(MessagePoolTest, LiveListsTheUnreleasedOldestFirst) {
  const std::vector<kit::Message*> before = kit::MessagePool::live();
  kit::MersenneTwister rng(11);
  std::vector<kit::Message*> made;
  for (int step = 0; step < 4000; ++step) {
    const unsigned pick = rng.intRand() % 5;
    if (made.empty() || pick < 3) {
      made.push_back(pick == 0 ? new Wide("wide") : new kit::Message("plain"));
    } else {
      auto it = made.begin() + static_cast<long>(rng.intRand() % made.size());
      delete *it;
      made.erase(it);
    }
    if (step % 400 == 0) {
      std::vector<kit::Message*> expected = before;
      expected.insert(expected.end(), made.begin(), made.end());
      ASSERT_EQ(kit::MessagePool::live(), expected) << "step " << step;
      auto owned = [](const kit::Message& m) { return m.owner() != nullptr; };
      std::erase_if(expected, [&](const kit::Message* m) { return !owned(*m); });
      ASSERT_EQ(kit::MessagePool::live(owned), expected) << "step " << step;
    }
  }
  for (kit::Message* m : made) delete m;
  EXPECT_EQ(kit::MessagePool::live(), before);
  kit::MessagePool::release(nullptr, sizeof(kit::Message));  // a no-op
}

}  // namespace
