#include "run/console/StopSignals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "kit/Simulation.h"

namespace {

// A pipe whose read end a wait watches; nothing is written unless a test
// says so.
struct Pipe {
  Pipe() {
    if (pipe(fd) != 0) throw std::runtime_error("pipe failed");
  }
  ~Pipe() {
    for (int f : fd) {
      if (f >= 0) close(f);
    }
  }
  void write1() { ASSERT_EQ(write(fd[1], "x", 1), 1); }
  int fd[2];
};

// Makes a wait that a stop request did not end return after a second, by
// making its descriptor readable: a lost wake-up then fails the test (the
// wait says "readable") instead of hanging it.
class Watchdog {
 public:
  explicit Watchdog(Pipe& pipe)
      : thread_([this, &pipe] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!done_.wait_for(lock, std::chrono::seconds(1), [this] { return finished_; })) pipe.write1();
        }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      finished_ = true;
    }
    done_.notify_one();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  std::thread thread_;
};

class StopSignals : public ::testing::Test {
 protected:
  void SetUp() override { kit::Simulation::stopRequested = 0; }
  void TearDown() override { kit::Simulation::stopRequested = 0; }
};

TEST_F(StopSignals, TheWaitEndsWhenItsDescriptorIsReadableOrAtItsEnd) {
  run::StopSignalHandlers handlers;
  {
    Pipe data;
    data.write1();
    EXPECT_TRUE(run::waitReadableOrStop(data.fd[0]));
  }
  {
    Pipe ended;
    close(ended.fd[1]);
    ended.fd[1] = -1;
    EXPECT_TRUE(run::waitReadableOrStop(ended.fd[0]));
  }
  EXPECT_EQ(kit::Simulation::stopRequested, 0);
}

// A request made before the wait, by a signal, by requestStop() or by the
// flag alone (with or without handlers), ends it at once; so does a request
// from another thread during the wait.
TEST_F(StopSignals, ARequestMadeBeforeOrDuringTheWaitEndsIt) {
  const struct {
    const char* how;
    bool handlers;
    void (*request)();
  } cases[] = {
      {"a signal", true, [] { kill(getpid(), SIGTERM); }},
      {"requestStop()", true, run::requestStop},
      {"the flag, with handlers", true, [] { kit::Simulation::stopRequested = 1; }},
      {"the flag, without handlers", false, [] { kit::Simulation::stopRequested = 1; }},
  };
  for (const auto& c : cases) {
    kit::Simulation::stopRequested = 0;
    std::optional<run::StopSignalHandlers> handlers;
    if (c.handlers) handlers.emplace();
    Pipe quiet;
    Watchdog watchdog(quiet);
    c.request();
    EXPECT_FALSE(run::waitReadableOrStop(quiet.fd[0])) << c.how;
  }
  kit::Simulation::stopRequested = 0;
  run::StopSignalHandlers handlers;
  Pipe quiet;
  Watchdog watchdog(quiet);
  std::thread other([] { run::requestStop(); });
  EXPECT_FALSE(run::waitReadableOrStop(quiet.fd[0])) << "requestStop() from another thread";
  other.join();
}

// The race the wake-up pipe closes: a signal that lands between the wait's
// look at the flag and its blocking call.  Each try starts the wait and a
// signal from another thread together, the signal after a delay that sweeps
// 0 to 30 us in steps that do not repeat in step with the tries, so that
// the signal lands before, inside and after that window.
TEST_F(StopSignals, ASignalEndsTheWaitWhereverItLands) {
  for (int i = 0; i < 2000; ++i) {
    kit::Simulation::stopRequested = 0;
    run::StopSignalHandlers handlers;
    Pipe quiet;
    Watchdog watchdog(quiet);
    std::atomic<bool> go{false};
    const auto delay = std::chrono::nanoseconds((i * 7919L) % 30000);
    std::thread sender([&go, delay] {
      while (!go.load()) {
      }
      const auto until = std::chrono::steady_clock::now() + delay;
      while (std::chrono::steady_clock::now() < until) {
      }
      kill(getpid(), SIGINT);
    });
    go.store(true);
    const bool readable = run::waitReadableOrStop(quiet.fd[0]);
    sender.join();
    ASSERT_FALSE(readable) << "try " << i << ": the signal after " << delay.count() << " ns was lost";
  }
}

}  // namespace
