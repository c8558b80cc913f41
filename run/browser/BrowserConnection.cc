/*
 * Adapts an accepted socket to httplib's Stream, giving the bytes the gate already read before
 * anything from the socket itself. Every wait is a poll bounded by the read or write timeout. recv
 * and send are non-blocking, so a poll that reported readiness wrongly yields -1 with EAGAIN
 * rather than a hang. The destructor shuts the socket down and closes it.
 */
#include "run/browser/BrowserConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace run {

namespace {

// Whether the socket becomes ready for `events` within `timeoutMs`.
bool ready(int socket, short events, int timeoutMs) {
  // A poll result of 0 is a timeout and gives false; EINTR restarts the poll with the full
  // timeout, so repeated signals can stretch the total wait past timeoutMs.
  pollfd p{socket, events, 0};
  for (;;) {
    const int n = ::poll(&p, 1, timeoutMs);
    if (n >= 0) return n > 0;
    if (errno != EINTR) return false;
  }
}

// For a family other than IPv4 or IPv6, ip is set empty and port is left as it was.
void addressOf(const sockaddr_storage& a, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = "";
  if (a.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(a);
    inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    port = ntohs(v4.sin_port);
  } else if (a.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(a);
    inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    port = ntohs(v6.sin6_port);
  }
  ip = text;
}

}  // namespace

BrowserConnection::BrowserConnection(int socket, std::string received, std::chrono::milliseconds readTimeout,
                                     std::chrono::milliseconds writeTimeout)
    : socket_(socket),
      received_(std::move(received)),
      readTimeoutMs_(static_cast<int>(readTimeout.count())),
      writeTimeoutMs_(static_cast<int>(writeTimeout.count())) {}

BrowserConnection::~BrowserConnection() {
  ::shutdown(socket_, SHUT_RDWR);
  ::close(socket_);
}

bool BrowserConnection::is_readable() const {
  // Bytes still buffered count as readable at once, without polling.
  return readFrom_ < received_.size() || ready(socket_, POLLIN, readTimeoutMs_);
}

bool BrowserConnection::is_writable() const { return ready(socket_, POLLOUT, writeTimeoutMs_); }

ssize_t BrowserConnection::read(char* ptr, size_t size) {
  if (readFrom_ < received_.size()) {
    const std::size_t n = std::min(size, received_.size() - readFrom_);
    std::memcpy(ptr, received_.data() + readFrom_, n);
    readFrom_ += n;
    return static_cast<ssize_t>(n);
  }
  // Gives -1 on timeout; recv may then return 0 when the peer has closed.
  if (!ready(socket_, POLLIN, readTimeoutMs_)) return -1;
  for (;;) {
    const ssize_t n = ::recv(socket_, ptr, size, MSG_DONTWAIT);
    if (n >= 0 || errno != EINTR) return n;
  }
}

ssize_t BrowserConnection::write(const char* ptr, size_t size) {
  for (;;) {
    if (!is_writable()) return -1;
    // A page that went away must not end the program with SIGPIPE.
    const ssize_t n = ::send(socket_, ptr, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    // EAGAIN after a ready poll loops back to wait again; a partial count is returned to the
    // caller as it is.
    if (n >= 0 || (errno != EINTR && errno != EAGAIN)) return n;
  }
}

void BrowserConnection::get_remote_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage a{};
  socklen_t length = sizeof a;
  // When getpeername fails, ip and port keep what the caller passed.
  if (::getpeername(socket_, reinterpret_cast<sockaddr*>(&a), &length) == 0) addressOf(a, ip, port);
}

void BrowserConnection::get_local_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage a{};
  socklen_t length = sizeof a;
  if (::getsockname(socket_, reinterpret_cast<sockaddr*>(&a), &length) == 0) addressOf(a, ip, port);
}

}  // namespace run
