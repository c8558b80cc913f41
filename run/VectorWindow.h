// VectorWindow: the time window in which an output vector records, from
// its configured `interval` "<start>..<end>".
//
// Both bounds are times in the configuration's time notation ("10", "1.5s",
// "1h 30m").  An empty start is 0; an empty end, or an end of 0, means no
// upper bound.  Both bounds are inclusive.
#ifndef ZORVIN_RUN_VECTORWINDOW_H_
#define ZORVIN_RUN_VECTORWINDOW_H_

#include <string>

#include "kit/SimTime.h"

namespace run {

struct VectorWindow {
  kit::SimTime start = 0;
  kit::SimTime end = 0;  // 0: no upper bound

  bool contains(kit::SimTime t) const { return !(t < start) && (end == 0 || !(t > end)); }

  // Parses the value of the entry `key`.  A value without ".." raises
  // "Error in output vector interval <key>=<value> -- contains no `..'";
  // a bound that is not a time to its end raises "Error in output vector
  // interval <key>=<value>".
  static VectorWindow parse(const std::string& key, const std::string& value);
};

}  // namespace run

#endif  // ZORVIN_RUN_VECTORWINDOW_H_
