// PHOLD on the kit against a floor: the same workload on a binary heap of
// 16-byte records in a flat array (bench/bench_support.h says why that one).  L logical processes, each starting with J
// messages to itself at exponential(1) times; a handled message goes on to a uniformly chosen process after an
// exponential(1) delay.
//
// For L = 1,000, 10,000 and 100,000 (J = 10: 10,000 to 1,000,000 pending
// events) it prints events per second of the floor and of the kit, and
// their ratio.  The floor is measured at the same size, in turn with the kit
// in three rounds; the medians are printed, so that a busy moment of the
// machine does not decide a figure alone.  Then the console program in
// express mode on L = 1,000, against the kit, the size of a message object
// and the peak memory.  Rates are events per second of the process's CPU
// time.
//
// Usage: phold_bench [events per round and size [L]] (default 5,000,000
// events; the three sizes).  With L, only that size, without the console.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/Program.h"
#include "bench/bench_support.h"
#include "kit/Distributions.h"
#include "kit/Message.h"
#include "kit/Module.h"
#include "kit/ModuleType.h"
#include "kit/Rng.h"
#include "kit/Route.h"
#include "kit/Simulation.h"

namespace {

constexpr int kInitial = 10;

class PholdProcess : public kit::SimpleModule {
 public:
  void initialize() override {
    for (int j = 0; j < kInitial; ++j) scheduleAt(kit::exponential(1.0), new kit::Message("phold"));
  }
  void handleMessage(kit::Message* msg) override {
    kit::Rng& r = *rng(0);
    const int target = static_cast<int>(kit::intuniform(r, 0, static_cast<int>(peers.size()) - 1));
    const double delay = kit::exponential(r, 1.0);
    sendDirect(msg, delay, peers[target]);
  }
  // The route into every process's gate "in", as a process that sends to
  // its peers again and again keeps them.
  static std::vector<kit::Route> peers;
};
std::vector<kit::Route> PholdProcess::peers;

const kit::GateDecl kProcessGates[] = {{"in", kit::Gate::INPUT}};

void registerTypes() {
  kit::registerModuleType("PholdProcess", kit::createModuleOf<PholdProcess>, {{}, kProcessGates});
  kit::registerModuleType("PholdNet", kit::createModuleOf<kit::CompoundModule>);
}

void buildProcesses(int processes) {
  kit::Module* net = kit::ModuleType::get("PholdNet")->create("PholdNet", nullptr);
  const kit::ModuleType* pt = kit::ModuleType::get("PholdProcess");
  PholdProcess::peers.clear();
  PholdProcess::peers.reserve(static_cast<size_t>(processes));
  for (int i = 0; i < processes; ++i) {
    kit::Module* p = pt->create("p", net, processes, i);
    PholdProcess::peers.emplace_back(p->gate("in"));
  }
}

double runKit(long events, int processes) {
  std::vector<std::unique_ptr<kit::Rng>> rngs;
  rngs.push_back(std::make_unique<kit::MersenneTwister>(1));
  kit::simulation.setRngs(std::move(rngs));
  buildProcesses(processes);
  kit::simulation.startRun();
  kit::simulation.callInitialize();
  const double start = bench::cpuSeconds();
  kit::RunLimits limits;
  limits.eventLimit = events;
  kit::simulation.run(limits);
  const double secs = bench::cpuSeconds() - start;
  kit::simulation.deleteNetwork();
  PholdProcess::peers.clear();
  return events / secs;
}

// The same workload run by the console program in express mode, stopped by
// a simulated-time limit at about `events` events (each process handles
// about J events per simulated second).  Returns the events per second of
// the whole program run, set-up of the modules included.
int consoleProcesses = 1000;
class PholdNetwork : public kit::NetworkType {
 public:
  PholdNetwork() : kit::NetworkType("PholdNet") {}
  void setupNetwork() override { buildProcesses(consoleProcesses); }
};

double runConsole(long events, int processes) {
  consoleProcesses = processes;
  if (kit::NetworkType::find("PholdNet") == nullptr) kit::NetworkType::add(new PholdNetwork());
  const std::string dir = bench::makeScratchDir("phold-bench");
  if (dir.empty()) return 0;
  const std::string ini = dir + "/phold.ini";
  FILE* f = std::fopen(ini.c_str(), "w");
  std::fprintf(f,
               "[General]\nnetwork = PholdNet\nsim-time-limit = %gs\n"
               "output-vector-file = phold.vec\noutput-scalar-file = phold.sca\nsnapshot-file = phold.sna\n"
               "[Console]\nexpress-mode = true\nstatus-frequency = 1000000\n",
               static_cast<double>(events) / (processes * kInitial));
  std::fclose(f);
  FILE* sink = std::fopen("/dev/null", "w");
  const char* argv[] = {"zorvinsim", "-f", ini.c_str()};
  const double start = bench::cpuSeconds();
  run::runProgram(3, argv, sink, stdin);
  const double secs = bench::cpuSeconds() - start;
  std::fclose(sink);
  std::remove(ini.c_str());
  rmdir(dir.c_str());
  PholdProcess::peers.clear();
  return kit::simulation.eventNumber() / secs;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const long events = argc > 1 ? std::atol(argv[1]) : 5000000L;
  constexpr int kRounds = 3;
  registerTypes();
  std::printf("PHOLD, J=%d, %ld events a run, medians of %d rounds (floor and kit in turn), events per CPU second\n",
              kInitial, events, kRounds);
  std::printf("floor: %s\n", bench::floorName());
  std::printf("%9s %10s %16s %16s %10s\n", "L", "pending", "floor M ev/s", "kit M ev/s", "kit/floor");
  double kitAt1000 = 0;
  std::vector<int> sizes = {1000, 10000, 100000};
  if (argc > 2) sizes = {std::atoi(argv[2])};
  for (const int processes : sizes) {
    std::vector<double> floorRates, kitRates, ratios;
    for (int round = 0; round < kRounds; ++round) {
      floorRates.push_back(bench::pholdFloor(events, processes, kInitial));
      kitRates.push_back(runKit(events, processes));
      ratios.push_back(kitRates.back() / floorRates.back());
    }
    std::printf("%9d %10d %16.3f %16.3f %10.3f\n", processes, processes * kInitial, median(floorRates) / 1e6,
                median(kitRates) / 1e6, median(ratios));
    std::fflush(stdout);
    if (processes == 1000) kitAt1000 = median(kitRates);
  }
  if (argc > 2) return 0;
  const double consoleRate = runConsole(2 * events, 1000);
  std::printf("console, express mode, L=1000: %.3f M events/s (%.3f of the kit)\n", consoleRate / 1e6,
              consoleRate / kitAt1000);
  std::printf("sizeof(kit::Message): %zu bytes\n", sizeof(kit::Message));
  std::printf("peak memory (VmHWM): %ld KiB\n", bench::peakRssKb());
  return 0;
}
