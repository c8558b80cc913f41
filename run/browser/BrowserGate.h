// BrowserGate: where the Browser interface's server keeps a new connection
// until its request head (the request line and headers, up to the blank
// line) has come whole, so that no server thread ever waits on a client
// that is idle or sends a byte at a time.  One thread of its own watches
// every waiting connection at once.
//
// Contract:
//   admit(socket)  (the server's accepting thread) takes the socket over;
//                  never blocks.
//   pass(socket, received)  is called on the gate's thread for each
//                  connection whose head came whole within `headTimeout`
//                  of its admission and within `maxHead` bytes; it takes the
//                  socket over, with the bytes read from it so far (the
//                  head, and whatever followed it).
//   Every other connection is closed by the gate: one whose head is late
//   (answered 408 first), too long (431), or that the client closed; and,
//   when `maxWaiting` connections wait already, the one waiting longest,
//   which is the nearest to its time-out, so that a flood of idle
//   connections can delay a client whose head comes at once by no more
//   than the time the gate takes to read it.
//   stop()         closes every waiting connection and ends the thread;
//                  pass is not called after it returns.
#ifndef ZORVIN_RUN_BROWSERGATE_H_
#define ZORVIN_RUN_BROWSERGATE_H_

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace run {

class BrowserGate {
 public:
  struct Limits {
    std::size_t maxWaiting;
    std::size_t maxHead;
    std::chrono::milliseconds headTimeout;
  };
  using Pass = std::function<void(int socket, std::string received)>;

  BrowserGate(Limits limits, Pass pass);
  ~BrowserGate();
  BrowserGate(const BrowserGate&) = delete;
  BrowserGate& operator=(const BrowserGate&) = delete;

  void admit(int socket);
  void stop();

 private:
  using Clock = std::chrono::steady_clock;
  struct Waiting {
    int socket;
    Clock::time_point deadline;
    std::string received;
  };
  enum class Read { PARTIAL, WHOLE, TOO_LONG, CLOSED };

  void loop();
  // Moves the admitted connections to waiting_; false once stopping.
  bool takeAdmitted();
  void awaitInput();
  Read readFrom(Waiting& w) const;
  // Deals with each waiting connection that became readable or is late.
  void sweep(const std::vector<bool>& readable);
  void wake() const;

  const Limits limits_;
  const Pass pass_;
  const int wakeFd_;
  std::mutex mutex_;
  std::vector<int> admitted_;
  bool stopping_ = false;
  std::vector<Waiting> waiting_;  // the gate's thread only; oldest first
  std::thread thread_;
};

}  // namespace run

#endif  // ZORVIN_RUN_BROWSERGATE_H_
