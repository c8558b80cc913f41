/*
 * Server threads post requests into one locked queue, and each waits on its own Answer block,
 * shared by pointer. The simulation thread pops the oldest request as a Taken and fills that block
 * through answer() or abandon(). close() refuses later posts and abandons whatever is still
 * queued.
 */
#include "run/BrowserChannel.h"

namespace run {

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
    // Only the first answer counts; a later one is dropped.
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

std::optional<std::string> BrowserChannel::ask(BrowserRequest request, std::chrono::milliseconds timeout) {
  auto answer = std::make_shared<Answer>();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) return std::nullopt;
    queue_.emplace_back(std::move(request), answer);
    // pending_ is only a hint for pending(); take() checks the queue again under the lock.
    pending_.store(true, std::memory_order_relaxed);
  }
  posted_.notify_all();
  std::unique_lock<std::mutex> lock(answer->mutex);
  // The answer may be given before this lock is taken; the predicate then holds at once, so no
  // wake-up is lost. After a timeout, json is still empty.
  answer->given.wait_for(lock, timeout, [&] { return answer->json.has_value() || answer->abandoned; });
  return answer->json;
}

std::optional<BrowserChannel::Taken> BrowserChannel::take(std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> lock(mutex_);
  posted_.wait_for(lock, wait, [&] { return !queue_.empty() || closed_; });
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
  posted_.notify_all();
  // Abandoned after mutex_ is released, so no Answer lock is ever taken while the channel lock is
  // held.
  for (Taken& t : left) t.abandon();
}

}  // namespace run
