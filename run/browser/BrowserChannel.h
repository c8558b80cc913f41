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
//                           at most `wait` for one; nullopt when none came,
//                           the channel closed, or a stop was requested
//                           (kit::Simulation::stopRequested).  A SIGINT or
//                           SIGTERM ends the wait however it lands, before
//                           or during the call: the two signals are blocked
//                           in the calling thread for the call but inside
//                           its one system call that waits (ppoll), so the
//                           stop request is either seen before that call or
//                           interrupts it.  (The program's other threads
//                           block the two signals, so that they come to the
//                           simulation thread.)
//   Taken::answer(json)     gives the asker its answer (once).
//   close()                 every waiting and later ask() returns nullopt.
#ifndef ZORVIN_RUN_BROWSERCHANNEL_H_
#define ZORVIN_RUN_BROWSERCHANNEL_H_

#include <atomic>
#include <chrono>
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
  BrowserChannel();
  ~BrowserChannel();
  BrowserChannel(const BrowserChannel&) = delete;
  BrowserChannel& operator=(const BrowserChannel&) = delete;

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
  std::optional<Taken> takeNow();
  // Tells take() that a request came or the channel closed.
  void wake() const;

  std::mutex mutex_;
  // Readable while a request may wait (an eventfd): take() waits on it.
  const int posted_;
  std::deque<Taken> queue_;
  std::atomic<bool> pending_{false};
  bool closed_ = false;
};

}  // namespace run

#endif  // ZORVIN_RUN_BROWSERCHANNEL_H_
