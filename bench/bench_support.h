// What several benchmarks share: the peak resident memory of the process,
// a scratch directory, and the PHOLD floor, the event rate of a bare binary heap of plain
// records (time, sequence, target) on the PHOLD workload: 1000 processes,
// 10 pending events each, exponential(1) delays, uniform targets, one
// Mersenne Twister stream seeded with 1.
#ifndef ZORVIN_BENCH_BENCH_SUPPORT_H_
#define ZORVIN_BENCH_BENCH_SUPPORT_H_

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <queue>
#include <string>
#include <vector>

#include "kit/Distributions.h"
#include "kit/Rng.h"

namespace bench {

// VmHWM in KiB, -1 when unknown.
inline long peakRssKb() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kb = -1;
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::atol(line + 6);
  }
  std::fclose(f);
  return kb;
}

// A fresh directory under $TMPDIR (else /tmp) named <stem>-XXXXXX for a
// benchmark's files; "" (after a message) when it cannot be made.  The
// caller removes it.
inline std::string makeScratchDir(const char* stem) {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + stem + "-XXXXXX";
  if (mkdtemp(dir.data()) == nullptr) {
    std::perror("mkdtemp");
    return std::string();
  }
  return dir;
}

// Writes <dir>/bench.ini, the network of the model benchmarks: `nodes`
// ZorvinNet nodes on 0..extent (both axes), pError 0.01, express mode with
// rare status lines, the result files in `dir`, and then `more` (lines of a
// run section, say).  Returns the file's path.
inline std::string writeModelConfig(const std::string& dir, double simTime, int nodes, int extent,
                                    const std::string& more = std::string()) {
  const std::string ini = dir + "/bench.ini";
  FILE* f = std::fopen(ini.c_str(), "w");
  if (f == nullptr) {
    std::perror(ini.c_str());
    std::exit(3);
  }
  std::fprintf(f,
               "[General]\nnetwork = ZorvinNet\nsim-time-limit = %gs\n"
               "output-vector-file = %s/bench.vec\noutput-scalar-file = %s/bench.sca\nsnapshot-file = %s/bench.sna\n"
               "[Console]\nexpress-mode = true\nstatus-frequency = 10000000\n"
               "[Parameters]\nZorvinNet.numNodes = %d\nZorvinNet.pError = 0.01\n"
               "ZorvinNet.pos.min_px = 0\nZorvinNet.pos.min_py = 0\n"
               "ZorvinNet.pos.max_px = %d\nZorvinNet.pos.max_py = %d\n%s",
               simTime, dir.c_str(), dir.c_str(), dir.c_str(), nodes, extent, extent, more.c_str());
  std::fclose(f);
  return ini;
}

// Events per second of the floor over `events` events.
inline double pholdFloor(long events, int processes = 1000, int initial = 10) {
  struct Record {
    double time;
    uint64_t seq;
    int target;
  };
  struct Later {
    bool operator()(const Record& a, const Record& b) const {
      return a.time != b.time ? a.time > b.time : a.seq > b.seq;
    }
  };
  kit::MersenneTwister rng(1);
  std::priority_queue<Record, std::vector<Record>, Later> heap;
  uint64_t seq = 0;
  for (int i = 0; i < processes; ++i) {
    for (int j = 0; j < initial; ++j) heap.push({kit::exponential(rng, 1.0), seq++, i});
  }
  auto start = std::chrono::steady_clock::now();
  for (long e = 0; e < events; ++e) {
    Record r = heap.top();
    heap.pop();
    int target = static_cast<int>(kit::intuniform(rng, 0, processes - 1));
    heap.push({r.time + kit::exponential(rng, 1.0), seq++, target});
  }
  return events / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace bench

#endif  // ZORVIN_BENCH_BENCH_SUPPORT_H_
