// BrowserChannel::take on the simulation thread: a stop signal ends its
// wait wherever it lands (before the call, while it looks at the queue, in
// its wait), and a request posted from another thread ends it too.
// No try waits more than a second: a lost wake-up fails it.
#include "run/BrowserChannel.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "kit/Simulation.h"
#include "run/StopSignals.h"

namespace run {
namespace {

using namespace std::chrono_literals;

// Longer than any try may take: only a lost wake-up reaches it, and the
// try then fails rather than waiting it out.
constexpr auto kNoAnswer = 1s;

// Sends `sig` to the process after a busy delay of `delay`, from a thread
// that blocks it, so that the thread that waits is the one it lands on;
// then, if `returned` does not come within kNoAnswer, posts a request so
// that the wait ends and the test can fail.
class LateSignal {
 public:
  LateSignal(BrowserChannel& channel, int sig, std::chrono::microseconds delay)
      : thread_([this, &channel, sig, delay] {
          sigset_t stops;
          sigemptyset(&stops);
          sigaddset(&stops, SIGINT);
          sigaddset(&stops, SIGTERM);
          pthread_sigmask(SIG_BLOCK, &stops, nullptr);
          const auto until = std::chrono::steady_clock::now() + delay;
          while (std::chrono::steady_clock::now() < until) {
          }
          ::kill(::getpid(), sig);
          std::unique_lock<std::mutex> lock(mutex_);
          if (!done_.wait_for(lock, kNoAnswer, [this] { return returned_; }))
            channel.ask({"rescue", {}}, 0ms);
        }) {}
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
  std::mutex mutex_;
  std::condition_variable done_;
  bool returned_ = false;
  std::thread thread_;
};

TEST(BrowserChannel, AStopSignalEndsTheWaitWhereverItLands) {
  const StopSignalHandlers handlers;
  BrowserChannel channel;
  // From before the call to well inside its wait, in steps of a
  // microsecond and a half.
  for (int i = 0; i < 400; ++i) {
    kit::Simulation::stopRequested = 0;
    LateSignal signal(channel, i % 2 == 0 ? SIGINT : SIGTERM, std::chrono::microseconds(i * 3 / 2));
    const std::optional<BrowserChannel::Taken> t = channel.take(1h);
    signal.returned();
    EXPECT_FALSE(t.has_value()) << "try " << i << ": the signal did not end the wait";
    EXPECT_TRUE(kit::Simulation::stopRequested) << "try " << i;
    if (t) return;
  }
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
