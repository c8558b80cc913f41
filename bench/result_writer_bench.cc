// The vector-file writer under the load of a long run: three vectors of one
// module recording at increasing times, as the observer does once per
// tournament, into a file in a scratch directory.  Prints the vector records
// per second sustained by the writer, file closing (the last flush)
// included, and the bytes per second that makes.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_support.h"
#include "run/config/Config.h"
#include "run/results/FileOutputVectorManager.h"

namespace {

constexpr long kTournaments = 2000000;  // three records each

}  // namespace

int main() {
  const std::string dir = bench::makeScratchDir("zorvin-writer-bench");
  if (dir.empty()) return 1;
  const std::string ini = dir + "/bench.ini";
  std::ofstream(ini) << "[General]\noutput-vector-file = bench.vec\n";

  long records = 0;
  double seconds = 0;
  std::uintmax_t bytes = 0;
  {
    run::Config config;
    config.readFile(ini);
    run::FileOutputVectorManager manager(config, 12);
    manager.startRun(1);
    kit::RegisteredVector* collisions = manager.registerVector("ZorvinNet.observer", "collisions", 1);
    kit::RegisteredVector* prio = manager.registerVector("ZorvinNet.observer", "prioritization errors", 1);
    kit::RegisteredVector* transmissions = manager.registerVector("ZorvinNet.observer", "Message transmissions", 1);

    const auto start = std::chrono::steady_clock::now();
    double t = 0;
    for (long i = 0; i < kTournaments; ++i) {
      t += 0.00237 + (i % 7) * 1.3e-5;  // irregular times with many digits
      records += manager.record(collisions, t, static_cast<double>(i % 3 == 0));
      records += manager.record(prio, t, static_cast<double>(i % 11 == 0));
      records += manager.record(transmissions, t, 1.0);
    }
    manager.endRun();
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    bytes = std::filesystem::file_size(manager.fileName());

    manager.deregisterVector(collisions);
    manager.deregisterVector(prio);
    manager.deregisterVector(transmissions);
  }
  std::filesystem::remove_all(dir);

  std::printf("vector records written: %ld in %.3f s\n", records, seconds);
  std::printf("vector records per second: %.0f\n", records / seconds);
  std::printf("bytes per second: %.0f (%.1f bytes per record)\n", bytes / seconds,
              static_cast<double>(bytes) / records);
  return 0;
}
