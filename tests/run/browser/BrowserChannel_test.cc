// BrowserChannel::take on the simulation thread: a stop signal ends its
// wait wherever it lands (before the call, while it looks at the queue, in
// its wait), and a request posted from another thread ends it too.
// No try waits more than a second: a lost wake-up fails it.
#include "run/browser/BrowserChannel.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "kit/Simulation.h"
#include "run/console/StopSignals.h"

namespace run {
namespace {

using namespace std::chrono_literals;

// Longer than any try may take: only a lost wake-up reaches it, and the
// try then fails rather than waiting it out.
constexpr auto kNoAnswer = 1s;

// Sends `sig` to the process `delay` after go(), from a thread that blocks
// it, so that the thread that waits is the one it lands on; then, if
// returned() does not come within kNoAnswer, posts a request so that the
// wait ends and the test can fail.
class LateSignal {
 public:
  LateSignal(BrowserChannel& channel, int sig, std::chrono::nanoseconds delay)
      : thread_([this, &channel, sig, delay] {
          sigset_t stops;
          sigemptyset(&stops);
          sigaddset(&stops, SIGINT);
          sigaddset(&stops, SIGTERM);
          pthread_sigmask(SIG_BLOCK, &stops, nullptr);
          while (!go_.load()) {
          }
          const auto until = std::chrono::steady_clock::now() + delay;
          while (std::chrono::steady_clock::now() < until) {
          }
          ::kill(::getpid(), sig);
          std::unique_lock<std::mutex> lock(mutex_);
          if (!done_.wait_for(lock, kNoAnswer, [this] { return returned_; })) channel.ask({"rescue", {}}, 0ms);
        }) {}
  // The wait is about to begin.
  void go() { go_.store(true); }
  // The wait returned.
  void returned() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      returned_ = true;
    }
    done_.notify_all();
    thread_.join();
  }

 private:
  std::atomic<bool> go_{false};
  std::mutex mutex_;
  std::condition_variable done_;
  bool returned_ = false;
  std::thread thread_;
};

TEST(BrowserChannel, AStopSignalEndsTheWaitWhereverItLands) {
  const StopSignalHandlers handlers;
  BrowserChannel channel;
  // From before the call to well inside its wait (the call takes a few
  // microseconds to reach it), in steps of 25 ns.
  for (int i = 0; i < 400; ++i) {
    kit::Simulation::stopRequested = 0;
    LateSignal signal(channel, i % 2 == 0 ? SIGINT : SIGTERM, std::chrono::nanoseconds(i * 25));
    signal.go();
    const std::optional<BrowserChannel::Taken> t = channel.take(1h);
    signal.returned();
    EXPECT_FALSE(t.has_value()) << "try " << i << ": the signal did not end the wait";
    EXPECT_TRUE(kit::Simulation::stopRequested) << "try " << i;
    if (t) return;
  }
  kit::Simulation::stopRequested = 0;
}

TEST(BrowserChannel, TheWaitTakesAStopSignalThatCameWhileItWasBlocked) {
  // A signal held pending when the wait begins is what a signal that lands
  // between the look at the stop request and the wait would be, with that
  // look done first: the wait itself must let it in and end.
  const StopSignalHandlers handlers;
  BrowserChannel channel;
  kit::Simulation::stopRequested = 0;
  sigset_t stops, before;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stops, &before);
  pthread_kill(pthread_self(), SIGINT);
  EXPECT_FALSE(kit::Simulation::stopRequested);
  LateSignal rescueOnly(channel, 0, 0ns);  // signal 0: none is sent
  rescueOnly.go();
  const std::optional<BrowserChannel::Taken> t = channel.take(1h);
  rescueOnly.returned();
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  EXPECT_FALSE(t.has_value()) << "the pending signal did not end the wait";
  EXPECT_TRUE(kit::Simulation::stopRequested);
  kit::Simulation::stopRequested = 0;
}

TEST(BrowserChannel, ARequestFromAnotherThreadEndsTheWait) {
  BrowserChannel channel;
  std::optional<std::string> answer;
  std::thread asker([&] { answer = channel.ask({"state", {{"k", "3"}}}, 5s); });
  std::optional<BrowserChannel::Taken> t = channel.take(5s);
  ASSERT_TRUE(t.has_value()) << "the request did not end the wait";
  EXPECT_EQ(t->request().verb, "state");
  EXPECT_EQ(t->request().param("k"), "3");
  t->answer("{}");
  asker.join();
  EXPECT_EQ(answer, "{}");
}

}  // namespace
}  // namespace run
