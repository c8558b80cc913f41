// The Browser interface's server against hostile clients, with real
// sockets on the loopback address: idle connections and clients that send
// a byte at a time must not keep a request that comes whole waiting, and
// malformed or oversize requests are refused with the right status.  Every
// wait here is bounded and fails the test when the bound passes; the
// bounds are generous (seconds), so that only a real starvation exceeds
// them, however loaded the machine.
#include "run/browser/BrowserServer.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "run/browser/BrowserAccess.h"
#include "run/browser/BrowserChannel.h"
#include "run/browser/BrowserFeed.h"

namespace run {
namespace {

// How long a test waits for an answer before it calls it starved.
constexpr int kAnswerBoundMs = 5000;

class Client {
 public:
  explicit Client(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~Client() {
    if (fd_ >= 0) ::close(fd_);
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool connected() const { return connected_; }
  bool send(const std::string& text) const {
    return ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
  }
  // What the server sends until it closes the connection, waiting at most
  // `boundMs` in all; `closed` tells whether it did close it.
  std::string receive(int boundMs, bool& closed) const {
    std::string got;
    closed = false;
    char buffer[4096];
    pollfd p{fd_, POLLIN, 0};
    for (int left = boundMs; left > 0 && ::poll(&p, 1, 100) >= 0; left -= 100) {
      if (p.revents == 0) continue;
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) {
        closed = true;
        break;
      }
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }
  // The status of the server's answer; 0 when none came within the bound.
  int status(int boundMs = kAnswerBoundMs) const {
    bool closed = false;
    const std::string answer = receive(boundMs, closed);
    return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::stoi(answer.substr(9, 3)) : 0;
  }

 private:
  int fd_;
  bool connected_ = false;
};

class BrowserServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.start(0);
    port_ = access_.port();
  }
  void TearDown() override { server_.stop(); }

  std::string host() const { return "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n"; }
  // The page, asked as its token holder.
  std::string pageRequest() const { return "GET /?token=" + access_.token() + " HTTP/1.1\r\n" + host() + "\r\n"; }

  BrowserAccess access_;
  BrowserChannel channel_;
  BrowserFeed feed_;
  BrowserServer server_{access_, channel_, feed_};
  int port_ = 0;
};

TEST_F(BrowserServerTest, IdleConnectionsNeitherDelayTheTokenHolderNorStayOpen) {
  // More than the server lets wait for their head at once.
  std::vector<std::unique_ptr<Client>> idle;
  for (int i = 0; i < 300; ++i) {
    idle.push_back(std::make_unique<Client>(port_));
    ASSERT_TRUE(idle.back()->connected()) << i;
  }
  Client holder(port_);
  ASSERT_TRUE(holder.send(pageRequest()));
  EXPECT_EQ(holder.status(), 200) << "the token holder was not answered while 300 connections were idle";
  // Each idle connection is closed by the server (after its head timed
  // out, with a 408, or at once to make room for a newer one).
  for (std::size_t i = 0; i < idle.size(); ++i) {
    bool closed = false;
    const std::string answer = idle[i]->receive(kAnswerBoundMs, closed);
    EXPECT_TRUE(closed) << "idle connection " << i << " still open";
    EXPECT_TRUE(answer.empty() || answer.rfind("HTTP/1.1 408 ", 0) == 0) << answer;
  }
}

TEST_F(BrowserServerTest, ClientsSendingAByteAtATimeDoNotDelayTheTokenHolder) {
  std::vector<std::unique_ptr<Client>> slow;
  for (int i = 0; i < 50; ++i) {
    slow.push_back(std::make_unique<Client>(port_));
    ASSERT_TRUE(slow.back()->connected()) << i;
  }
  // Each sends a request whose head never ends, a byte a round, until the
  // token holder is answered or its text runs out.
  const std::string endless = "GET / HTTP/1.1\r\n" + host() + std::string(4000, 'X');
  std::atomic<bool> answered{false};
  std::thread trickle([&] {
    for (std::size_t at = 0; at < endless.size() && !answered; ++at) {
      for (const auto& c : slow) c->send(endless.substr(at, 1));
      ::poll(nullptr, 0, 10);  // a round's pace, not a synchronisation
    }
  });
  Client holder(port_);
  const bool sent = holder.send(pageRequest());
  const int status = holder.status();
  answered = true;
  trickle.join();
  ASSERT_TRUE(sent);
  EXPECT_EQ(status, 200) << "the token holder was not answered while 50 clients sent a byte at a time";
  for (std::size_t i = 0; i < slow.size(); ++i) {
    bool closed = false;
    slow[i]->receive(kAnswerBoundMs, closed);
    EXPECT_TRUE(closed) << "slow connection " << i << " still open";
  }
}

TEST_F(BrowserServerTest, MalformedAndOversizeRequestsAreRefused) {
  const std::string token = access_.token();
  struct Case {
    const char* what;
    std::string request;
    int status;
  };
  const std::vector<Case> cases = {
      {"the page", pageRequest(), 200},
      {"no token", "GET / HTTP/1.1\r\n" + host() + "\r\n", 403},
      {"two Host headers", "GET /?token=" + token + " HTTP/1.1\r\n" + host() + host() + "\r\n", 400},
      {"two Host headers, the second elsewhere",
       "GET /?token=" + token + " HTTP/1.1\r\n" + host() + "Host: attacker.example\r\n\r\n", 400},
      {"a head over 16 KiB",
       "GET /?token=" + token + " HTTP/1.1\r\n" + host() + "X-Pad: " + std::string(17 << 10, 'a') + "\r\n\r\n", 431},
      {"a body over 16 KiB",
       "POST /api/step?token=" + token + " HTTP/1.1\r\n" + host() + "Content-Length: 1048576\r\n\r\n", 413},
  };
  for (const Case& c : cases) {
    Client client(port_);
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(client.send(c.request)) << c.what;
    EXPECT_EQ(client.status(), c.status) << c.what;
  }
}

}  // namespace
}  // namespace run
