// SendTimes: when each message in flight was sent, by message id, so that
// the event that delivers a message can name its send time (an `event`
// record of the event log).  A recorder sets the time at every send or
// schedule and takes it out at the delivery.
//
// Open addressing over a power of two of slots, at most half of them used;
// a slot holds id + 1 (0: empty).  No allocation per send, unlike a
// node-based map; the table grows when half full and never shrinks.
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
  // A message sent again (a timer) takes its new time.
  void set(uint64_t id, kit::SimTime t);
  // Takes the entry out; false when there is none.
  bool take(uint64_t id, kit::SimTime& t);

 private:
  // Where the probe for `key` starts.  Ids are dense: a multiplicative
  // hash spreads neighbours apart.
  std::size_t homeOf(uint64_t key) const {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 20) & (keys_.size() - 1);
  }
  std::size_t slotOf(uint64_t key) const;
  void grow();
  std::vector<uint64_t> keys_;
  std::vector<kit::SimTime> times_;
  std::size_t used_ = 0;
};

}  // namespace run

#endif  // ZORVIN_RUN_SENDTIMES_H_
