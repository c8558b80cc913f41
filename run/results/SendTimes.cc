#include "run/results/SendTimes.h"

#include <algorithm>

namespace run {

void SendTimes::clear() {
  std::fill(keys_.begin(), keys_.end(), 0);
  used_ = 0;
}

std::size_t SendTimes::slotOf(uint64_t key) const {
  const std::size_t mask = keys_.size() - 1;
  std::size_t i = homeOf(key);
  while (keys_[i] != 0 && keys_[i] != key) i = (i + 1) & mask;
  return i;
}

void SendTimes::grow() {
  std::vector<uint64_t> keys = std::move(keys_);
  std::vector<kit::SimTime> times = std::move(times_);
  keys_.assign(std::max<std::size_t>(1024, 2 * keys.size()), 0);
  times_.assign(keys_.size(), 0);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == 0) continue;
    const std::size_t slot = slotOf(keys[i]);
    keys_[slot] = keys[i];
    times_[slot] = times[i];
  }
}

void SendTimes::set(uint64_t id, kit::SimTime t) {
  if (2 * (used_ + 1) > keys_.size()) grow();
  const uint64_t key = id + 1;
  const std::size_t slot = slotOf(key);
  if (keys_[slot] == 0) {
    keys_[slot] = key;
    ++used_;
  }
  times_[slot] = t;
}

bool SendTimes::take(uint64_t id, kit::SimTime& t) {
  if (used_ == 0) return false;
  std::size_t hole = slotOf(id + 1);
  if (keys_[hole] == 0) return false;
  t = times_[hole];
  // Backward shift: an entry further on that may stand in the hole (its
  // home slot is not between the hole and itself) moves into it, so that
  // every entry stays reachable from its home without tombstones.
  const std::size_t mask = keys_.size() - 1;
  for (std::size_t j = (hole + 1) & mask; keys_[j] != 0; j = (j + 1) & mask) {
    const std::size_t home = homeOf(keys_[j]);
    if (((j - home) & mask) >= ((j - hole) & mask)) {
      keys_[hole] = keys_[j];
      times_[hole] = times_[j];
      hole = j;
    }
  }
  keys_[hole] = 0;
  --used_;
  return true;
}

}  // namespace run
