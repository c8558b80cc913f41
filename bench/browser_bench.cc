// The rate of a run watched in the browser against the console's express
// mode: the 1000-node ZorvinNet of model_bench (pError 0.01), once through
// the console in express mode and once through the Browser interface with
// a client that reads the live feed as a page would (it drains the feed and
// asks for the state every 50 ms) while the run goes fast.  Prints both
// rates in events per second, their ratio, and the bytes of feed per event.
//
// Express: the difference of a long and a short run, so that the set-up is
// excluded.  Browser: from the moment the client says "fast" to the moment
// the state says the run ended, whose events the state counts.  Each runs
// three times, alternating, and the best of each counts (the machine may be
// busy).
//
// Usage: browser_bench [scale], where scale (default 1) multiplies the
// simulated time.
#include <httplib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>

#include "app/Program.h"
#include "bench/bench_support.h"
#include "kit/Simulation.h"
#include "network/Registration.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kNodes = 1000;
constexpr int kExtent = 2830;

std::string writeConfig(const std::string& dir, double simTime) {
  return bench::writeModelConfig(dir, simTime, kNodes, kExtent);
}

// Runs the program on `ini` with `out` as its standard output and the
// model's own lines (priority verification) discarded; the exit code.
int runProgramQuietly(const char* ui, const std::string& ini, FILE* out) {
  std::fflush(stdout);
  const int savedStdout = dup(1);
  FILE* sink = std::fopen("/dev/null", "w");
  dup2(fileno(sink), 1);
  const char* argv[] = {"zorvinsim", "-f", ini.c_str(), "-u", ui};
  const int rc = run::runProgram(5, argv, out != nullptr ? out : sink, stdin);
  std::fflush(stdout);
  dup2(savedStdout, 1);
  close(savedStdout);
  std::fclose(sink);
  return rc;
}

double expressRate(const std::string& dir, double simTime) {
  double seconds[2];
  long events[2];
  const double times[2] = {simTime / 5, simTime};
  for (int i = 0; i < 2; ++i) {
    const std::string ini = writeConfig(dir, times[i]);
    const Clock::time_point start = Clock::now();
    if (runProgramQuietly("Console", ini, nullptr) != 0) std::exit(3);
    seconds[i] = std::chrono::duration<double>(Clock::now() - start).count();
    events[i] = kit::simulation.eventNumber();
  }
  return static_cast<double>(events[1] - events[0]) / (seconds[1] - seconds[0]);
}

// The page's side: set up, fast, wait for the end, finish, then end the
// program as Ctrl-C would.
struct Page {
  std::string host = "127.0.0.1";
  int port = 0;
  std::string token;
  std::atomic<long> feedBytes{0};
  double rate = 0;
  double bytesPerEvent = 0;

  std::string field(const std::string& json, const char* name) {
    std::smatch m;
    const std::regex re(std::string("\"") + name + "\":\"?([^,\"}]*)");
    return std::regex_search(json, m, re) ? m[1].str() : "";
  }
  std::string state(httplib::Client& c) {
    auto r = c.Get(("/api/state?token=" + token).c_str());
    return r ? r->body : "";
  }
  void post(httplib::Client& c, const std::string& verb) {
    c.Post(("/api/" + verb + (verb.find('?') == std::string::npos ? "?" : "&") + "token=" + token).c_str());
  }
  void waitFor(httplib::Client& c, const char* phase) {
    while (field(state(c), "phase") != phase) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  void drive() {
    httplib::Client c(host, port);
    std::thread feed([this] {
      httplib::Client f(host, port);
      f.set_read_timeout(60, 0);
      f.Get(("/feed?token=" + token).c_str(), [this](const char*, size_t n) {
        feedBytes += static_cast<long>(n);
        return true;
      });
    });
    post(c, "setup?run=1");
    waitFor(c, "paused");
    const long before = feedBytes;
    const long firstEvent = std::atol(field(state(c), "event").c_str());
    const Clock::time_point start = Clock::now();
    post(c, "fast");
    waitFor(c, "ended");
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const long events = std::atol(field(state(c), "event").c_str()) - firstEvent;
    rate = static_cast<double>(events) / seconds;
    bytesPerEvent = static_cast<double>(feedBytes - before) / static_cast<double>(std::max(events, 1L));
    post(c, "finish");
    waitFor(c, "idle");
    // As Ctrl-C: the program ends, and with it the feed.
    kit::Simulation::stopRequested = 1;
    feed.join();
  }
};

void browserRate(const std::string& dir, double simTime, double& rate, double& bytesPerEvent) {
  const std::string ini = writeConfig(dir, simTime);
  int fds[2];
  if (pipe(fds) != 0) std::exit(3);
  FILE* out = fdopen(fds[1], "w");
  Page page;
  // Reads the program's output to its end (it must not block on a full
  // pipe) and starts the page once the address is there.
  std::thread client([&page, fds] {
    FILE* in = fdopen(fds[0], "r");
    char line[4096];
    const std::regex address(R"(http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]+))");
    std::thread driver;
    while (std::fgets(line, sizeof line, in) != nullptr) {
      std::cmatch m;
      if (page.port == 0 && std::regex_search(line, m, address)) {
        page.port = std::atoi(m[1].str().c_str());
        page.token = m[2].str();
        driver = std::thread(&Page::drive, &page);
      }
    }
    std::fclose(in);
    if (driver.joinable()) driver.join();
  });
  const int rc = runProgramQuietly("Browser", ini, out);
  std::fclose(out);
  client.join();
  kit::Simulation::stopRequested = 0;
  if (rc != 2) {
    std::fprintf(stderr, "browser run failed (exit code %d)\n", rc);
    std::exit(3);
  }
  rate = page.rate;
  bytesPerEvent = page.bytesPerEvent;
}

}  // namespace

int main(int argc, char** argv) {
  const double scale = argc > 1 ? std::atof(argv[1]) : 1.0;
  const double simTime = 2.0 * scale;
  network::registerAll();
  const std::string dir = bench::makeScratchDir("browser-bench");
  double best[2] = {0, 0}, bytesPerEvent = 0;
  for (int round = 0; round < 3; ++round) {
    best[0] = std::max(best[0], expressRate(dir, simTime));
    double rate = 0;
    browserRate(dir, simTime, rate, bytesPerEvent);
    best[1] = std::max(best[1], rate);
  }
  std::printf(
      "browser, %d nodes, %g s: express %.3f M ev/s, page open running fast %.3f M ev/s (%.3f of express), "
      "%.2f bytes of feed per event\n",
      kNodes, simTime, best[0] / 1e6, best[1] / 1e6, best[1] / best[0], bytesPerEvent);
  for (const char* name : {"bench.ini", "bench.vec", "bench.sca", "bench.sna"}) std::remove((dir + "/" + name).c_str());
  rmdir(dir.c_str());
  return 0;
}
