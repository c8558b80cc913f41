// VectorWindow: the time window in which an output vector records, from
// its configured `interval` "<start>..<end>"; the event log's recording
// intervals are a comma-separated list of such windows.
//
// Both bounds are times in the configuration's time notation ("10", "1.5s",
// "1h 30m").  An empty start is 0; an empty end, or an end of 0, means no
// upper bound.  Both bounds are inclusive.
#ifndef ZORVIN_RUN_VECTORWINDOW_H_
#define ZORVIN_RUN_VECTORWINDOW_H_

#include <string>
#include <vector>

#include "kit/SimTime.h"

namespace run {

struct VectorWindow {
  kit::SimTime start = 0;
  kit::SimTime end = 0;  // 0: no upper bound

  bool contains(kit::SimTime t) const { return !(t < start) && (end == 0 || !(t > end)); }

  // Parses the value of the entry `key`.  A value without ".." raises
  // "Error in <what> <key>=<value> -- contains no `..'"; a bound that is
  // not a time to its end raises "Error in <what> <key>=<value>".  `what`
  // names the setting in the error, "output vector interval" for a vector.
  static VectorWindow parse(const std::string& key, const std::string& value,
                            const char* what = "output vector interval");
  // A list "<window>,<window>,..." (commas cannot occur in a time); every
  // item must be a window, with the errors above naming the whole value.
  static std::vector<VectorWindow> parseList(const std::string& key, const std::string& value, const char* what);
};

}  // namespace run

#endif  // ZORVIN_RUN_VECTORWINDOW_H_
