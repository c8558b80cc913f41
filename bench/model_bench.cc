// Whole runs of ZorvinNet at constant density (about ten neighbours per
// node), pError 0.01, express mode, through the console program, from 20 to
// 1,000,000 nodes.  For each size it prints events, events per second,
// simulated seconds per wall-clock second, the model's events per second as
// a share of the PHOLD floor (a binary heap of 16-byte records in a flat
// array, bench/bench_support.h) measured first in the same invocation, the
// set-up time, and the peak memory, whole and per node.  Times are CPU
// seconds of the process (on a quiet machine its wall-clock time).  Then the cost of the event log: the 1000-node run
// with the log off and on, events per second of both and bytes of log per event.
//
// Set-up (build, placement, neighbour lists, initialisation) is excluded
// from the rates: every size runs twice, once to a simulated-time limit and
// once stopping before the first simulated nanosecond has passed, and the
// rates come from the differences.  The second run's time is the set-up
// time (its few events at time 0 and the deletion of the network
// included).  Each size runs in its own child process, so its peak memory
// is its own; it holds the set-up of the network as much as the events of
// its run.
//
// Usage: model_bench [scale], where scale (default 1) multiplies the
// simulated times.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/Program.h"
#include "bench/bench_support.h"
#include "kit/Distributions.h"
#include "kit/Rng.h"
#include "kit/Simulation.h"
#include "network/Registration.h"

namespace {

struct Size {
  int nodes;
  int extent;      // both axes 0..extent
  double simTime;  // of the long run; the short one runs a fifth of it
};

struct Measured {
  long events;
  double seconds;
  long logBytes;  // 0 without an event log
};

Measured runOnce(const Size& s, double simTime, bool eventLog = false) {
  char dir[] = "/tmp/model-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr) std::exit(3);
  const std::string base = dir;
  std::string more = "[Run 1]\n";
  if (eventLog) more += "record-eventlog = true\neventlog-file = " + base + "/bench.elog\n";
  const std::string ini = bench::writeModelConfig(base, simTime, s.nodes, s.extent, more);
  // The model writes its priority-verification lines to standard output.
  std::fflush(stdout);
  const int savedStdout = dup(1);
  FILE* sink = std::fopen("/dev/null", "w");
  dup2(fileno(sink), 1);
  const char* argv[] = {"zorvinsim", "-f", ini.c_str()};
  const double start = bench::cpuSeconds();
  const int rc = run::runProgram(3, argv, sink, stdin);
  std::fflush(stdout);
  const double secs = bench::cpuSeconds() - start;
  dup2(savedStdout, 1);
  close(savedStdout);
  std::fclose(sink);
  if (rc != 0) {
    std::fprintf(stderr, "run of %d nodes failed (exit code %d)\n", s.nodes, rc);
    std::exit(3);
  }
  struct stat log;
  const long logBytes = stat((base + "/bench.elog").c_str(), &log) == 0 ? static_cast<long>(log.st_size) : 0;
  for (const char* name : {"bench.ini", "bench.vec", "bench.sca", "bench.sna", "bench.elog"})
    std::remove((base + "/" + name).c_str());
  rmdir(dir);
  return {kit::simulation.eventNumber(), secs, logBytes};
}

// The least time of the events, as a share of the set-up's, from which a
// rate is printed: a million nodes' set-up took 51-55 s of CPU in three runs
// of one sitting, so a share of a half keeps that variation to about a
// sixth of the rate at most.
constexpr double kLeastShareOfSetUp = 0.5;

void measure(const Size& s, double floorRate) {
  const Measured setUp = runOnce(s, 1e-9);
  const Measured run = runOnce(s, s.simTime);
  const double events = static_cast<double>(run.events - setUp.events);
  const double seconds = run.seconds - setUp.seconds;
  const double rate = events / seconds;
  const long peakKb = bench::peakRssKb();
  // The events' time is a difference of two runs; where it is small beside
  // the set-up's, the set-up's own variation from run to run (seconds at a
  // million nodes) can outweigh it, even make it negative: no rate is
  // printed then rather than a wrong one.
  if (seconds < kLeastShareOfSetUp * setUp.seconds) {
    std::printf(
        "%8d %7d %8.3f %10ld %8s %9s %6s %8.2f %9ld %7.2f  (events' time %.2f s: within the set-up's "
        "variation, no rate)\n",
        s.nodes, s.extent, s.simTime, run.events, "-", "-", "-", setUp.seconds, peakKb,
        static_cast<double>(peakKb) / s.nodes, seconds);
  } else {
    std::printf("%8d %7d %8.3f %10ld %8.3f %9.3f %6.3f %8.2f %9ld %7.2f\n", s.nodes, s.extent, s.simTime, run.events,
                rate / 1e6, s.simTime / seconds, rate / floorRate, setUp.seconds, peakKb,
                static_cast<double>(peakKb) / s.nodes);
  }
  std::fflush(stdout);
}

// The same run with the event log off and on, each as the difference of a
// long and a short run (set-up excluded); off and on alternate three times
// and the best of each counts, since the machine may be busy.
void measureEventLog(const Size& s) {
  double best[2] = {0, 0};
  double bytesPerEvent = 0;
  for (int round = 0; round < 3; ++round) {
    for (int on = 0; on < 2; ++on) {
      const Measured shortRun = runOnce(s, s.simTime / 5, on);
      const Measured longRun = runOnce(s, s.simTime, on);
      const double events = static_cast<double>(longRun.events - shortRun.events);
      const double rate = events / (longRun.seconds - shortRun.seconds);
      if (rate > best[on]) best[on] = rate;
      if (on) bytesPerEvent = static_cast<double>(longRun.logBytes - shortRun.logBytes) / events;
    }
  }
  std::printf("event log, %d nodes: off %.3f M ev/s, on %.3f M ev/s (%.3f of off), %.1f bytes/event\n", s.nodes,
              best[0] / 1e6, best[1] / 1e6, best[1] / best[0], bytesPerEvent);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const double scale = argc > 1 ? std::atof(argv[1]) : 1.0;
  network::registerAll();
  const double floorRate = bench::pholdFloor(10000000L);
  std::printf("PHOLD floor (1000 processes x 10; %s): %.3f M events per CPU second\n", bench::floorName(),
              floorRate / 1e6);
  std::fflush(stdout);
  // 1.25 nodes per 10,000 square units: side = sqrt(nodes / 1.25e-4).  The
  // large sizes run long enough that their events take longer than half
  // their set-up (see kLeastShareOfSetUp).
  const Size sizes[] = {{20, 400, 20 * scale},      {100, 900, 4 * scale},        {1000, 2830, 0.5 * scale},
                        {10000, 8950, 0.2 * scale}, {100000, 28300, 0.5 * scale}, {1000000, 89500, 0.02 * scale}};
  std::printf("%8s %7s %8s %10s %8s %9s %6s %8s %9s %7s\n", "nodes", "extent", "simsec", "events", "M ev/s", "simsec/s",
              "floor", "set-up s", "peak KiB", "KiB/nd");
  std::fflush(stdout);  // before the children inherit the buffer
  for (const Size& s : sizes) {
    const pid_t pid = fork();
    if (pid == 0) {
      measure(s, floorRate);
      std::_Exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
  }
  measureEventLog(sizes[2]);
  return 0;
}
