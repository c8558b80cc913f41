// SendTimes: when each message in flight was sent, by message id, for a
// recorder that writes an event's send time when the message arrives (the
// kit's messages do not keep it).
//
// Open addressing over a power of two of slots, at most half of them used;
// a slot holds id + 1 (0: empty), so nothing is allocated per send, unlike
// a node-based map.  take() removes the entry by backward shift, so every
// entry stays reachable from its home slot without tombstones.
#ifndef ZORVIN_RUN_SENDTIMES_H_
#define ZORVIN_RUN_SENDTIMES_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kit/SimTime.h"

namespace run {

class SendTimes {
 public:
  void clear();
  void set(uint64_t id, kit::SimTime t);
  // Takes the entry out; false when there is none.
  bool take(uint64_t id, kit::SimTime& t);

 private:
  std::size_t slotOf(uint64_t key) const;
  std::size_t homeOf(uint64_t key) const;
  void grow();
  std::vector<uint64_t> keys_;
  std::vector<kit::SimTime> times_;
  std::size_t used_ = 0;
};

}  // namespace run

#endif  // ZORVIN_RUN_SENDTIMES_H_
