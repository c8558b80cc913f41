// BrowserChannel: how the HTTP server's threads reach the simulation, which
// runs on the program's main thread alone.  A handler never touches the
// simulation's objects: it posts a request (a verb such as "step" or
// "module", and its parameters) and waits for the answer, a JSON text that
// the simulation thread writes when it takes the request, between two
// events or while it waits for something to do.
//
// Contract:
//   ask(request, timeout)   (server threads) posts the request and waits at
//                           most `timeout` for its answer; nullopt when it
//                           did not come in time or the channel closed.
//   pending()               (simulation thread) whether a request waits: one
//                           atomic load, cheap enough between slices of a
//                           fast run.
//   take(wait)              (simulation thread) the oldest request, waiting
//                           at most `wait` for one (so that the caller still
//                           notices a stop request); nullopt when none came.
//   Taken::answer(json)     gives the asker its answer (once).
//   close()                 every waiting and later ask() returns nullopt.
#ifndef ZORVIN_RUN_BROWSERCHANNEL_H_
#define ZORVIN_RUN_BROWSERCHANNEL_H_

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace run {

struct BrowserRequest {
  std::string verb;
  std::map<std::string, std::string> params;

  // The parameter's value, or "" when absent.
  std::string param(const std::string& name) const;
};

class BrowserChannel {
 public:
  struct Answer;
  class Taken {
   public:
    Taken(BrowserRequest request, std::shared_ptr<Answer> answer);
    const BrowserRequest& request() const { return request_; }
    void answer(std::string json);
    // No answer will come: the asker stops waiting.
    void abandon();

   private:
    BrowserRequest request_;
    std::shared_ptr<Answer> answer_;
  };

  std::optional<std::string> ask(BrowserRequest request, std::chrono::milliseconds timeout);
  bool pending() const { return pending_.load(std::memory_order_relaxed); }
  std::optional<Taken> take(std::chrono::milliseconds wait);
  void close();

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<Taken> queue_;
  std::atomic<bool> pending_{false};
  bool closed_ = false;
};

}  // namespace run

#endif  // ZORVIN_RUN_BROWSERCHANNEL_H_
