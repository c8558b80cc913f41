/*
 * Folds module paths and merges each module's stream table into lines keyed by folded path, local
 * index, global index and entry, counting the modules behind each line.
 */
#include "run/results/RngMapSummary.h"

namespace run {

std::string RngMapSummary::foldedPath(const std::string& modulePath) {
  std::string folded;
  folded.reserve(modulePath.size());
  for (std::size_t i = 0; i < modulePath.size(); ++i) {
    folded += modulePath[i];
    if (modulePath[i] != '[') continue;
    std::size_t close = modulePath.find(']', i);
    if (close == std::string::npos) continue;
    folded += '*';
    // After i = close - 1 the loop's increment lands on ']', which is copied next, so a[3].b[12]
    // becomes a[*].b[*]; a '[' with no ']' is copied as it is.
    i = close - 1;
  }
  return folded;
}

void RngMapSummary::note(const std::string& modulePath, const std::vector<int>& table,
                         const std::vector<const Config::Entry*>& sources) {
  const std::string modules = foldedPath(modulePath);
  for (std::size_t local = 0; local < table.size() && local < sources.size(); ++local) {
    const Config::Entry* entry = sources[local];
    if (entry == nullptr) continue;
    const int l = static_cast<int>(local);
    bool found = false;
    for (Line& line : lines_) {
      if (line.entry == entry && line.local == l && line.global == table[local] && line.modules == modules) {
        ++line.count;
        found = true;
        break;
      }
    }
    if (!found) lines_.push_back(Line{modules, l, table[local], entry, 1});
  }
}

}  // namespace run
