/*
 * Keeps the current run's chunks in a map keyed by publish count, trims from the second-oldest
 * when over budget, and lets reader threads wait on a condition variable for chunks past their
 * position.
 */
#include "run/browser/BrowserFeed.h"

namespace run {

void BrowserFeed::reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  chunks_.clear();
  bytes_ = 0;
  // Counts keep growing across resets; a reader whose position is before runStart_ is moved up to
  // it.
  runStart_ = publishedCount_;
}

void BrowserFeed::publish(std::string text) {
  if (text.empty()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    bytes_ += text.size();
    chunks_.emplace(publishedCount_++, std::move(text));
    // The run's first chunk (its module tree) stays; the oldest after it go.
    while (bytes_ > budget_ && chunks_.size() > 2) {
      auto second = std::next(chunks_.begin());
      bytes_ -= second->second.size();
      chunks_.erase(second);
    }
  }
  published_.notify_all();
}

bool BrowserFeed::next(std::size_t& position, std::string& out, std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> lock(mutex_);
  published_.wait_for(lock, wait, [&] { return closed_ || publishedCount_ > position || position < runStart_; });
  if (closed_) return false;
  if (position < runStart_) position = runStart_;
  // A position whose chunks were dropped starts at the oldest chunk kept.
  for (auto it = chunks_.lower_bound(position); it != chunks_.end(); ++it) out += it->second;
  position = publishedCount_;
  return true;
}

void BrowserFeed::close() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
  }
  published_.notify_all();
}

}  // namespace run
