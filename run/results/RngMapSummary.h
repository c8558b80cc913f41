// RngMapSummary: the stream mappings of a run's modules (the `General`
// entries "<module path>.rng-<k> = <g>"), with the entry behind each, folded
// over module vectors so that the run record does not grow with the number
// of nodes.
//
// A module's path is folded as ParameterSummary folds it, every vector index
// written [*] (ZorvinNet.node[*].pos).  One line per folded path, local
// index, global stream and entry, in the order the lines first appear, with
// the number of modules it stands for; an index that maps to itself for
// want of an entry is no line.  Modules of one vector mapped by different
// entries give a line per entry.
//
// Cost: nothing for a module without a mapping; for one with a mapping, its
// path folded once and a scan of the lines so far (a configuration holds few
// mapping entries).
#ifndef ZORVIN_RUN_RNGMAPSUMMARY_H_
#define ZORVIN_RUN_RNGMAPSUMMARY_H_

#include <cstddef>
#include <string>
#include <vector>

#include "run/config/Config.h"

namespace run {

class RngMapSummary {
 public:
  struct Line {
    std::string modules;  // the folded module path
    int local;
    int global;
    const Config::Entry* entry;
    std::size_t count;  // modules folded into the line
  };

  // A module's table from local to global index and the entry behind each
  // index (moduleRngMap with its sources).
  void note(const std::string& modulePath, const std::vector<int>& table,
            const std::vector<const Config::Entry*>& sources);
  void clear() { lines_.clear(); }
  const std::vector<Line>& lines() const { return lines_; }

  // ZorvinNet.node[12].pos -> ZorvinNet.node[*].pos
  static std::string foldedPath(const std::string& modulePath);

 private:
  std::vector<Line> lines_;
};

}  // namespace run

#endif  // ZORVIN_RUN_RNGMAPSUMMARY_H_
