// Reading large configurations: 1,000,000 run sections of one entry each,
// and one section of 1,000,000 keys, generated into a scratch directory.
// Target: each is read in under 5 s, in memory proportional to the file.
//
// Each file is read in a child process of its own, so that the peak
// resident memory it prints belongs to that file alone.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_support.h"
#include "run/config/Config.h"

namespace {

constexpr long kCount = 1000000;

// "[Run i]" with one parameter each, as a study of a million runs writes.
void writeSections(std::ostream& out) {
  out << "[General]\nnetwork = ZorvinNet\n";
  for (long i = 1; i <= kCount; ++i) out << "[Run " << i << "]\nZorvinNet.pError = 0." << i % 97 << "\n";
}

// One key per node in [Parameters], every one different.
void writeKeys(std::ostream& out) {
  out << "[Parameters]\n";
  for (long i = 0; i < kCount; ++i) out << "ZorvinNet.node[" << i << "].air.x = " << i % 1000 << "\n";
}

// Reads `path` in a child and prints its figures; false when it failed.
bool measure(const char* what, const std::string& path) {
  std::fflush(stdout);
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    const long before = bench::peakRssKb();
    const auto start = std::chrono::steady_clock::now();
    run::Config config;
    config.readFile(path);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double fileMiB = std::filesystem::file_size(path) / 1048576.0;
    const double peakMiB = (bench::peakRssKb() - before) / 1024.0;
    std::printf("%s: %zu sections, %zu entries from %.1f MiB in %.3f s (target < 5 s): %s\n", what,
                config.sections().size(), config.entries().size(), fileMiB, seconds, seconds < 5.0 ? "ok" : "TOO SLOW");
    std::printf("  peak RSS grew by %.1f MiB while reading (%.1f times the file)\n", peakMiB, peakMiB / fileMiB);
    std::fflush(stdout);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main() {
  const std::string dir = bench::makeScratchDir("zorvin-config-bench");
  if (dir.empty()) return 1;
  const std::string sections = dir + "/sections.ini";
  const std::string keys = dir + "/keys.ini";
  {
    std::ofstream s(sections);
    writeSections(s);
    std::ofstream k(keys);
    writeKeys(k);
  }
  const bool ok = measure("1,000,000 sections", sections) && measure("1,000,000 keys", keys);
  std::filesystem::remove_all(dir);
  return ok ? 0 : 1;
}
