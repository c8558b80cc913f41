/*
 * Runs one thread that polls an eventfd together with every waiting socket, gathering each
 * connection's bytes until the blank line that ends its head. The accepting thread hands sockets
 * over through admitted_ under mutex_ and wakes the poll by writing the eventfd. The gate thread
 * moves them into waiting_, which only it touches. Each sweep passes, refuses or closes the ready
 * or late connections and keeps the rest, oldest first.
 */
#include "run/browser/BrowserGate.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "kit/Error.h"

namespace run {

namespace {

// Answers a connection the gate gives up on, as far as its socket takes
// the few bytes at once, and closes it.
void refuse(int socket, const char* status) {
  // One non-blocking send: if the socket lacks room the status is dropped, and the socket is
  // closed anyway.
  const std::string text = std::string("HTTP/1.1 ") + status + "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
  (void)::send(socket, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  ::close(socket);
}

int newWakeFd() {
  const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (fd < 0)
    throw kit::RuntimeError(std::string("Cannot start the browser's server: ") + std::strerror(errno), nullptr);
  return fd;
}

}  // namespace

BrowserGate::BrowserGate(Limits limits, Pass pass) : limits_(limits), pass_(std::move(pass)), wakeFd_(newWakeFd()) {
  thread_ = std::thread([this] { loop(); });
}

BrowserGate::~BrowserGate() {
  stop();
  ::close(wakeFd_);
}

void BrowserGate::admit(int socket) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!stopping_) {
      admitted_.push_back(socket);
      socket = -1;
    }
  }
  if (socket >= 0) ::close(socket);
  wake();
}

void BrowserGate::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake();
  // admitted_ is read after the join without the lock; with stopping_ set, admit closes sockets
  // instead of pushing them.
  if (thread_.joinable()) thread_.join();
  for (int socket : admitted_) ::close(socket);
  admitted_.clear();
}

void BrowserGate::wake() const {
  const std::uint64_t one = 1;
  (void)!::write(wakeFd_, &one, sizeof one);
}

void BrowserGate::loop() {
  while (takeAdmitted()) awaitInput();
  for (const Waiting& w : waiting_) ::close(w.socket);
  waiting_.clear();
}

bool BrowserGate::takeAdmitted() {
  std::vector<int> arrived;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return false;
    arrived.swap(admitted_);
  }
  // A batch shares one deadline, so waiting_ stays ordered by deadline, which awaitInput relies
  // on.
  const Clock::time_point deadline = Clock::now() + limits_.headTimeout;
  for (const int socket : arrived) {
    // The oldest is closed without a 408.
    if (waiting_.size() >= limits_.maxWaiting) {
      ::close(waiting_.front().socket);
      waiting_.erase(waiting_.begin());
    }
    waiting_.push_back({socket, deadline, {}});
  }
  return true;
}

void BrowserGate::awaitInput() {
  std::vector<pollfd> fds;
  fds.reserve(waiting_.size() + 1);
  fds.push_back({wakeFd_, POLLIN, 0});
  for (const Waiting& w : waiting_) fds.push_back({w.socket, POLLIN, 0});
  int timeoutMs = -1;
  if (!waiting_.empty()) {
    // The oldest connection has the nearest deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(waiting_.front().deadline - Clock::now());
    // ceil keeps a deadline 0.3 ms away from becoming 0 and spinning; an overdue one gives 0, so
    // poll returns at once and the sweep refuses it.
    timeoutMs = static_cast<int>(std::max<long long>(left.count(), 0));
  }
  if (::poll(fds.data(), fds.size(), timeoutMs) < 0) return;  // EINTR: looked at again
  if (fds[0].revents != 0) {
    std::uint64_t count;
    (void)!::read(wakeFd_, &count, sizeof count);
  }
  std::vector<bool> readable(waiting_.size());
  for (std::size_t i = 0; i < waiting_.size(); ++i) readable[i] = fds[i + 1].revents != 0;
  sweep(readable);
}

BrowserGate::Read BrowserGate::readFrom(Waiting& w) const {
  char buffer[4096];
  for (;;) {
    // Reads stop one byte past maxHead: with maxHead 8192, at most 8193 bytes come in, and a head
    // still without its blank line is TOO_LONG.
    const std::size_t room = limits_.maxHead + 1 - w.received.size();
    const ssize_t n = ::recv(w.socket, buffer, std::min(room, sizeof buffer), MSG_DONTWAIT);
    if (n == 0) return Read::CLOSED;
    // EINTR counts as PARTIAL, so the socket waits for the next poll.
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? Read::PARTIAL : Read::CLOSED;
    // The blank line may straddle two reads.
    const std::size_t from = w.received.size() < 3 ? 0 : w.received.size() - 3;
    w.received.append(buffer, static_cast<std::size_t>(n));
    if (w.received.find("\r\n\r\n", from) != std::string::npos) return Read::WHOLE;
    if (w.received.size() > limits_.maxHead) return Read::TOO_LONG;
  }
}

void BrowserGate::sweep(const std::vector<bool>& readable) {
  const Clock::time_point now = Clock::now();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < waiting_.size(); ++i) {
    Waiting& w = waiting_[i];
    const Read r = readable[i] ? readFrom(w) : Read::PARTIAL;
    if (r == Read::WHOLE) {
      // A head that comes whole in this sweep is passed even if its deadline has gone by.
      pass_(w.socket, std::move(w.received));
    } else if (r == Read::TOO_LONG) {
      refuse(w.socket, "431 Request Header Fields Too Large");
    } else if (r == Read::CLOSED) {
      ::close(w.socket);
    } else if (now >= w.deadline) {
      refuse(w.socket, "408 Request Timeout");
    } else {
      // Compacts in place and keeps the oldest-first order.
      if (kept != i) waiting_[kept] = std::move(w);
      ++kept;
    }
  }
  waiting_.resize(kept);
}

}  // namespace run
