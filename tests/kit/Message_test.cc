#include <vector>

#include <gtest/gtest.h>

#include "kit/Message.h"
#include "kit/Rng.h"

namespace {

// A message of another size than Message: it does not come from the slabs.
class Bulky : public kit::Message {
 public:
  using kit::Message::Message;
  kit::Message* dup() const override { return new Bulky(*this); }
  const char* className() const override { return "Bulky"; }
  char payload[200] = {};
};

// The live registry against a reference: messages of both kinds made and
// deleted at random, enough to fill several slabs and reuse their blocks in
// any order.  The registry lists exactly the messages not yet deleted, in
// the order they were made; member and stack messages are not in it.
TEST(MessageTest, LiveMessagesAreThoseNotDeletedOldestFirst) {
  const std::vector<kit::Message*> before = kit::Message::liveMessages();
  const long presentBefore = kit::Message::presentCount();
  kit::MersenneTwister rng(3);
  std::vector<kit::Message*> made;  // alive, in the order they were made
  kit::Message onStack("stack");
  for (int step = 0; step < 6000; ++step) {
    if (made.empty() || rng.intRand() % 3 != 0) {
      made.push_back(rng.intRand() % 10 == 0 ? new Bulky("bulky") : new kit::Message("plain"));
    } else {
      auto it = made.begin() + static_cast<long>(rng.intRand() % made.size());
      delete *it;
      made.erase(it);
    }
    if (step % 500 == 0) {
      std::vector<kit::Message*> expected = before;
      expected.insert(expected.end(), made.begin(), made.end());
      ASSERT_EQ(kit::Message::liveMessages(), expected) << "step " << step;
    }
  }
  EXPECT_EQ(kit::Message::presentCount(), presentBefore + 1 + static_cast<long>(made.size()));
  for (kit::Message* m : made) delete m;
  EXPECT_EQ(kit::Message::liveMessages(), before);
}

}  // namespace
