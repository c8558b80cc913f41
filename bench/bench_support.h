// What several benchmarks share: the peak resident memory of the process,
// the process's CPU clock, a scratch directory, and the PHOLD floor.
//
// The floor is the event rate of the simplest strong event set on the PHOLD
// workload (L processes, J pending events each, exponential(1) delays,
// uniform targets, one Mersenne Twister stream seeded with 1): a binary
// min-heap in one flat array of 16-byte records, the time and one 64-bit key
// holding the sequence number above the target (unique, so ordering by it is
// ordering by sequence), ordered in place with no pointer followed; the
// standard library's heap operations, whose pop sinks the hole to a leaf with
// one comparison a level, and a comparison without a branch on the data.  Measured beside it on the same records (CPU
// time, three runs each, a busy machine): a hand-written 4-ary heap with
// line-aligned groups of children and a binary heap that replaces its top
// in one pass were within 5 % of it at L = 1,000 (either way) and 4 to 10 %
// slower at L = 100,000.
//
// Rates are taken on the process's CPU clock: the process runs on one
// thread, so on a quiet machine that is its wall-clock time, and on a busy
// one it leaves out the time the process waits for a processor.
#ifndef ZORVIN_BENCH_BENCH_SUPPORT_H_
#define ZORVIN_BENCH_BENCH_SUPPORT_H_

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// Seconds of CPU time the process has used (every thread, user and system).
inline double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// What the floor is, for the benchmarks' output.
inline const char* floorName() {
  return "binary heap of 16-byte records (time, sequence and target in one key) in a flat array";
}

// Events per second (CPU time) of the floor over `events` events, L =
// `processes` (below 2^24), J = `initial`.
inline double pholdFloor(long events, int processes = 1000, int initial = 10) {
  struct Record {
    double time;
    uint64_t key;  // sequence << 24 | target
  };
  static_assert(sizeof(Record) == 16);
  // The heap's comparison: "comes after", so that the front is the first.
  // Written so that it compiles without a branch on the data: the form
  // `a.time != b.time ? a.time > b.time : a.key > b.key` branches on every
  // comparison, a coin toss for the processor in a large heap, which made
  // this floor three times slower at L = 100,000 (0.7 against 2.2 M events
  // per CPU second, same records, same draws) and equal at L = 1,000.
  auto later = [](const Record& a, const Record& b) { return b.time < a.time || (b.time == a.time && b.key < a.key); };
  constexpr int kTargetBits = 24;
  kit::MersenneTwister rng(1);
  std::vector<Record> heap;
  heap.reserve(static_cast<size_t>(processes) * static_cast<size_t>(initial));
  uint64_t seq = 0;
  for (int i = 0; i < processes; ++i) {
    for (int j = 0; j < initial; ++j) {
      heap.push_back({kit::exponential(rng, 1.0), seq++ << kTargetBits | static_cast<uint64_t>(i)});
      std::push_heap(heap.begin(), heap.end(), later);
    }
  }
  const double start = cpuSeconds();
  for (long e = 0; e < events; ++e) {
    std::pop_heap(heap.begin(), heap.end(), later);
    const double time = heap.back().time;
    heap.pop_back();
    const auto target = static_cast<uint64_t>(kit::intuniform(rng, 0, processes - 1));
    heap.push_back({time + kit::exponential(rng, 1.0), seq++ << kTargetBits | target});
    std::push_heap(heap.begin(), heap.end(), later);
  }
  return static_cast<double>(events) / (cpuSeconds() - start);
}

}  // namespace bench

#endif  // ZORVIN_BENCH_BENCH_SUPPORT_H_
