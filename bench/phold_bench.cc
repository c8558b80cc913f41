// PHOLD on the kit against a floor: the same workload on a bare binary heap
// of plain records.  L logical processes, each starting with J messages to
// itself at exponential(1) times; a handled message goes on to a uniformly
// chosen process after an exponential(1) delay.  Prints events per second
// of both, their ratio, the size of a message object and peak memory.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <queue>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/bench_support.h"
#include "kit/Distributions.h"
#include "kit/Message.h"
#include "kit/Module.h"
#include "kit/ModuleType.h"
#include "kit/Rng.h"
#include "kit/Simulation.h"
#include "run/Program.h"

namespace {

constexpr int kProcesses = 1000;
constexpr int kInitial = 10;

class PholdProcess : public kit::SimpleModule {
 public:
  void initialize() override {
    for (int j = 0; j < kInitial; ++j) scheduleAt(kit::exponential(1.0), new kit::Message("phold"));
  }
  void handleMessage(kit::Message* msg) override {
    kit::Rng& r = *rng(0);
    int target = static_cast<int>(kit::intuniform(r, 0, kProcesses - 1));
    double delay = kit::exponential(r, 1.0);
    sendDirect(msg, delay, peers[target]);
  }
  static std::vector<kit::Gate*> peers;
};
std::vector<kit::Gate*> PholdProcess::peers;

const kit::GateDecl kProcessGates[] = {{"in", kit::Gate::INPUT}};

double runKit(long events) {
  kit::registerModuleType("PholdProcess", kit::createModuleOf<PholdProcess>, {{}, kProcessGates});
  kit::registerModuleType("PholdNet", kit::createModuleOf<kit::CompoundModule>);
  std::vector<std::unique_ptr<kit::Rng>> rngs;
  rngs.push_back(std::make_unique<kit::MersenneTwister>(1));
  kit::simulation.setRngs(std::move(rngs));
  kit::Module* net = kit::ModuleType::get("PholdNet")->create("PholdNet", nullptr);
  const kit::ModuleType* pt = kit::ModuleType::get("PholdProcess");
  for (int i = 0; i < kProcesses; ++i) {
    kit::Module* p = pt->create("p", net, kProcesses, i);
    PholdProcess::peers.push_back(p->gate("in"));
  }
  kit::simulation.startRun();
  kit::simulation.callInitialize();
  auto start = std::chrono::steady_clock::now();
  kit::RunLimits limits;
  limits.eventLimit = events;
  kit::simulation.run(limits);
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  kit::simulation.deleteNetwork();
  PholdProcess::peers.clear();
  return events / secs;
}

// The same workload run by the console program in express mode, stopped by
// a simulated-time limit at about `events` events (each process handles
// about J events per simulated second).  Returns the events per second of
// the whole program run, set-up of the 1000 modules included.
class PholdNetwork : public kit::NetworkType {
 public:
  PholdNetwork() : kit::NetworkType("PholdNet") {}
  void setupNetwork() override {
    kit::Module* net = kit::ModuleType::get("PholdNet")->create("PholdNet", nullptr);
    const kit::ModuleType* pt = kit::ModuleType::get("PholdProcess");
    for (int i = 0; i < kProcesses; ++i) {
      kit::Module* p = pt->create("p", net, kProcesses, i);
      PholdProcess::peers.push_back(p->gate("in"));
    }
  }
};

double runConsole(long events) {
  if (kit::NetworkType::find("PholdNet") == nullptr) kit::NetworkType::add(new PholdNetwork());
  char dir[] = "/tmp/phold-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr) return 0;
  const std::string base = dir;
  const std::string ini = base + "/phold.ini";
  FILE* f = std::fopen(ini.c_str(), "w");
  std::fprintf(f,
               "[General]\nnetwork = PholdNet\nsim-time-limit = %gs\n"
               "output-vector-file = phold.vec\noutput-scalar-file = phold.sca\nsnapshot-file = phold.sna\n"
               "[Console]\nexpress-mode = true\nstatus-frequency = 1000000\n",
               static_cast<double>(events) / (kProcesses * kInitial));
  std::fclose(f);
  FILE* sink = std::fopen("/dev/null", "w");
  const char* argv[] = {"zorvinsim", "-f", ini.c_str()};
  auto start = std::chrono::steady_clock::now();
  run::runProgram(3, argv, sink, stdin);
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::fclose(sink);
  std::remove(ini.c_str());
  rmdir(dir);
  PholdProcess::peers.clear();
  return kit::simulation.eventNumber() / secs;
}

}  // namespace

int main(int argc, char** argv) {
  long events = argc > 1 ? std::atol(argv[1]) : 10000000L;
  double floorRate = bench::pholdFloor(events, kProcesses, kInitial);
  double kitRate = runKit(events);
  double consoleRate = runConsole(events);
  std::printf("PHOLD L=%d J=%d E=%ld\n", kProcesses, kInitial, events);
  std::printf("  floor (binary heap of records): %.3f M events/s\n", floorRate / 1e6);
  std::printf("  kit:                            %.3f M events/s\n", kitRate / 1e6);
  std::printf("  ratio kit/floor:                %.3f\n", kitRate / floorRate);
  std::printf("  console, express mode:          %.3f M events/s (%.3f of the kit)\n", consoleRate / 1e6,
              consoleRate / kitRate);
  std::printf("  sizeof(kit::Message):           %zu bytes\n", sizeof(kit::Message));
  std::printf("  peak memory (VmHWM):            %ld KiB\n", bench::peakRssKb());
  return 0;
}
