#include "run/browser/BrowserChannel.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>

#include "kit/Error.h"
#include "kit/Simulation.h"

namespace run {

namespace {

int newEventFd() {
  const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fd < 0)
    throw kit::RuntimeError(std::string("Cannot start the browser's server: ") + std::strerror(errno), nullptr);
  return fd;
}

// SIGINT and SIGTERM blocked in this thread for its lifetime; `during`
// is the mask to wait with, the one before but with the two let through.
class StopSignalsHeld {
 public:
  StopSignalsHeld() {
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stops, &before_);
    during = before_;
    sigdelset(&during, SIGINT);
    sigdelset(&during, SIGTERM);
  }
  ~StopSignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  StopSignalsHeld(const StopSignalsHeld&) = delete;
  StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

  sigset_t during;

 private:
  sigset_t before_;
};

}  // namespace

// One request's answer, shared by the asker and the simulation thread: the
// asker may give up waiting, and the answer then goes nowhere.
struct BrowserChannel::Answer {
  std::mutex mutex;
  std::condition_variable given;
  std::optional<std::string> json;
  bool abandoned = false;  // the channel closed before an answer
};

std::string BrowserRequest::param(const std::string& name) const {
  const auto it = params.find(name);
  return it == params.end() ? std::string() : it->second;
}

BrowserChannel::Taken::Taken(BrowserRequest request, std::shared_ptr<Answer> answer)
    : request_(std::move(request)), answer_(std::move(answer)) {}

void BrowserChannel::Taken::answer(std::string json) {
  {
    std::lock_guard<std::mutex> lock(answer_->mutex);
    if (answer_->json) return;
    answer_->json = std::move(json);
  }
  answer_->given.notify_all();
}

void BrowserChannel::Taken::abandon() {
  {
    std::lock_guard<std::mutex> lock(answer_->mutex);
    answer_->abandoned = true;
  }
  answer_->given.notify_all();
}

BrowserChannel::BrowserChannel() : posted_(newEventFd()) {}

BrowserChannel::~BrowserChannel() { ::close(posted_); }

void BrowserChannel::wake() const {
  const std::uint64_t one = 1;
  (void)!::write(posted_, &one, sizeof one);
}

std::optional<std::string> BrowserChannel::ask(BrowserRequest request, std::chrono::milliseconds timeout) {
  auto answer = std::make_shared<Answer>();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return std::nullopt;
    queue_.emplace_back(std::move(request), answer);
    pending_.store(true, std::memory_order_relaxed);
  }
  wake();
  std::unique_lock<std::mutex> lock(answer->mutex);
  answer->given.wait_for(lock, timeout, [&] { return answer->json.has_value() || answer->abandoned; });
  return answer->json;
}

std::optional<BrowserChannel::Taken> BrowserChannel::take(std::chrono::milliseconds wait) {
  if (wait.count() <= 0) return takeNow();
  const StopSignalsHeld held;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    // The event is cleared before the queue is looked at: a request posted
    // after this look sets it again, and the wait below returns at once.
    std::uint64_t count;
    (void)!::read(posted_, &count, sizeof count);
    std::optional<Taken> t = takeNow();
    if (t || kit::Simulation::stopRequested) return t;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (closed_) return std::nullopt;
    }
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return std::nullopt;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    const timespec timeout{static_cast<time_t>(seconds.count()),
                           static_cast<long>(
                               std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count())};
    pollfd p{posted_, POLLIN, 0};
    // A stop signal pending since it was blocked is taken here, and ends
    // the wait (EINTR); its handler has set the stop request.
    if (::ppoll(&p, 1, &timeout, &held.during) < 0 && errno == EINTR && kit::Simulation::stopRequested)
      return std::nullopt;
  }
}

std::optional<BrowserChannel::Taken> BrowserChannel::takeNow() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (queue_.empty()) return std::nullopt;
  Taken t = std::move(queue_.front());
  queue_.pop_front();
  pending_.store(!queue_.empty(), std::memory_order_relaxed);
  return t;
}

void BrowserChannel::close() {
  std::deque<Taken> left;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    left.swap(queue_);
    pending_.store(false, std::memory_order_relaxed);
  }
  wake();
  for (Taken& t : left) t.abandon();
}

}  // namespace run
