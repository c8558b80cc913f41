#include "run/browser/BrowserServer.h"

#include <httplib.h>
#include <signal.h>
#include <sys/socket.h>

#include <chrono>
#include <string>

#include "kit/Error.h"
#include "run/browser/BrowserAccess.h"
#include "run/browser/BrowserAssets.h"
#include "run/browser/BrowserChannel.h"
#include "run/browser/BrowserConnection.h"
#include "run/browser/BrowserFeed.h"
#include "run/browser/BrowserGate.h"

namespace run {

namespace {

using namespace std::chrono_literals;

constexpr auto kAnswerTimeout = 30s;
// A page that gets nothing for this long is sent a comment, which tells
// the server whether it is still there: a closed page's feed frees its
// thread soon.
constexpr auto kFeedKeepAlive = 2s;
// A thread serves one request whose head came whole (BrowserGate), and
// each connection serves one request: an open feed holds its thread, an
// answer to a stranger takes no time, and no thread waits on an idle or
// slow client.  A page opens a feed and a request or two at a time; a
// reloaded page's old feed lingers until its next write fails.
constexpr std::size_t kThreads = 32;
// Hostile or broken clients: a connection's request head must come whole
// within a second of its connection and within 16 KiB (a page's requests
// are well under 1 KiB), a body within 16 KiB (the page sends none), and
// at most 256 connections wait for their head at a time.
constexpr BrowserGate::Limits kGateLimits{256, 16 << 10, 1000ms};
constexpr std::size_t kMaxBody = 16 << 10;
// The reads after the head (a body), and the writes, which a page reading
// a large feed chunk may keep waiting a moment.
constexpr auto kReadTimeout = 1000ms;
constexpr auto kWriteTimeout = 5000ms;
// Connections not yet accepted that the system keeps: a burst of a few
// hundred must not make it drop a page's connection (and its client wait
// a second before trying again).
constexpr int kBacklog = 512;

const char* const kSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

std::string withToken(std::string_view page, const std::string& token) {
  std::string text(page);
  const std::string mark = "{{TOKEN}}";
  // The token is hexadecimal: it never holds the mark.
  for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark))
    text.replace(at, mark.size(), token);
  return text;
}

BrowserRequest requestOf(const httplib::Request& req) {
  BrowserRequest r;
  r.verb = req.matches[1];
  for (const auto& [name, value] : req.params) {
    if (name != "token") r.params.emplace(name, value);
  }
  return r;
}

// The HTTP library's server, but for how a connection is taken: it hands
// every accepted socket to `accepted` on the accepting thread (through a
// task queue that runs each task at once), and serve() handles one request
// on a connection whose head was read.
class Listener : public httplib::Server {
 public:
  Listener() {
    new_task_queue = [] { return new InlineTasks; };
  }
  std::function<void(int socket)> accepted;

  void serve(httplib::Stream& connection) {
    bool closed = false;
    process_request(connection, true, closed, nullptr);
  }
  // Once bound: how many connections the system keeps waiting to be
  // accepted (listen() again on a listening socket changes only that).
  void setBacklog(int backlog) { ::listen(svr_sock_, backlog); }

 private:
  struct InlineTasks : httplib::TaskQueue {
    void enqueue(std::function<void()> task) override { task(); }
    void shutdown() override {}
  };
  bool process_and_close_socket(int socket) override {
    accepted(socket);
    return true;
  }
};

}  // namespace

class BrowserServer::Impl {
 public:
  Impl(BrowserAccess& access, BrowserChannel& channel, BrowserFeed& feed)
      : access_(access), channel_(channel), feed_(feed) {}

  void start(int port);
  void stop();

 private:
  void route();
  httplib::Server::HandlerResponse refuseStrangers(const httplib::Request& req, httplib::Response& res);
  void serveFeed(httplib::Response& res);
  void ask(const httplib::Request& req, httplib::Response& res);
  // Starts the threads that take connections and serve requests.
  void startThreads();

  BrowserAccess& access_;
  BrowserChannel& channel_;
  BrowserFeed& feed_;
  Listener server_;
  std::unique_ptr<httplib::ThreadPool> pool_;
  std::unique_ptr<BrowserGate> gate_;
  std::thread thread_;
};

void BrowserServer::Impl::route() {
  server_.set_tcp_nodelay(true);
  server_.set_payload_max_length(kMaxBody);
  server_.set_default_headers({{"Content-Security-Policy", kSecurityPolicy},
                               {"X-Content-Type-Options", "nosniff"},
                               {"Referrer-Policy", "no-referrer"},
                               {"Cache-Control", "no-store"}});
  server_.set_pre_routing_handler(
      [this](const httplib::Request& req, httplib::Response& res) { return refuseStrangers(req, res); });
  for (const BrowserAsset& asset : browserAssets()) {
    const bool page = asset.path == "/live.html";
    server_.Get(page ? "/" : std::string(asset.path),
                [this, asset, page](const httplib::Request&, httplib::Response& res) {
                  res.set_content(page ? withToken(asset.content, access_.token()) : std::string(asset.content),
                                  std::string(asset.contentType).c_str());
                });
  }
  server_.Get("/feed", [this](const httplib::Request&, httplib::Response& res) { serveFeed(res); });
  server_.Get("/api/(state|module|events)",
              [this](const httplib::Request& req, httplib::Response& res) { ask(req, res); });
  server_.Post("/api/(setup|step|run|fast|until|stop|finish)",
               [this](const httplib::Request& req, httplib::Response& res) { ask(req, res); });
}

httplib::Server::HandlerResponse BrowserServer::Impl::refuseStrangers(const httplib::Request& req,
                                                                      httplib::Response& res) {
  // Two Host headers make the request's target ambiguous: whichever one a
  // check reads, something else may act on the other.
  if (req.get_header_value_count("Host") > 1) {
    res.status = 400;
    return httplib::Server::HandlerResponse::Handled;
  }
  if (access_.hostMatches(req.get_header_value("Host")) && access_.tokenMatches(req.get_param_value("token")))
    return httplib::Server::HandlerResponse::Unhandled;
  res.status = 403;
  return httplib::Server::HandlerResponse::Handled;
}

void BrowserServer::Impl::serveFeed(httplib::Response& res) {
  auto position = std::make_shared<std::size_t>(0);
  res.set_chunked_content_provider("text/event-stream", [this, position](std::size_t, httplib::DataSink& sink) {
    std::string text;
    if (!feed_.next(*position, text, kFeedKeepAlive)) {
      sink.done();
      return true;
    }
    if (text.empty()) text = ": still here\n\n";
    return sink.write(text.data(), text.size());
  });
}

void BrowserServer::Impl::ask(const httplib::Request& req, httplib::Response& res) {
  const std::optional<std::string> answer = channel_.ask(requestOf(req), kAnswerTimeout);
  if (!answer) {
    res.status = 503;
    res.set_content("{\"ok\":false,\"error\":\"the simulation did not answer in time\"}", "application/json");
    return;
  }
  res.set_content(*answer, "application/json");
}

void BrowserServer::Impl::start(int port) {
  route();
  const bool bound = port == 0 ? (port = server_.bind_to_any_port(BrowserAccess::HOST)) > 0
                               : server_.bind_to_port(BrowserAccess::HOST, port);
  if (!bound) throw kit::RuntimeError::format("Cannot listen on %s port %d", BrowserAccess::HOST, port);
  access_.setPort(port);
  server_.setBacklog(kBacklog);
  // The server's threads leave the stop signals to the main thread, whose
  // waits they must interrupt.
  sigset_t stops, before;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stops, &before);
  startThreads();
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  // stop() only ends a server that is running.
  while (!server_.is_running()) std::this_thread::sleep_for(1ms);
}

void BrowserServer::Impl::startThreads() {
  pool_ = std::make_unique<httplib::ThreadPool>(kThreads);
  gate_ = std::make_unique<BrowserGate>(kGateLimits, [this](int socket, std::string received) {
    pool_->enqueue([this, socket, received = std::move(received)] {
      BrowserConnection connection(socket, received, kReadTimeout, kWriteTimeout);
      server_.serve(connection);
    });
  });
  server_.accepted = [this](int socket) { gate_->admit(socket); };
  thread_ = std::thread([this] { server_.listen_after_bind(); });
}

void BrowserServer::Impl::stop() {
  if (!thread_.joinable()) return;
  feed_.close();
  channel_.close();
  server_.stop();
  thread_.join();
  // No connection comes any more; those still waiting for their head are
  // closed, and the requests passed on are served (each promptly, now that
  // the feed and the channel are closed).
  gate_->stop();
  pool_->shutdown();
}

BrowserServer::BrowserServer(BrowserAccess& access, BrowserChannel& channel, BrowserFeed& feed)
    : impl_(std::make_unique<Impl>(access, channel, feed)) {}

BrowserServer::~BrowserServer() { stop(); }

void BrowserServer::start(int port) { impl_->start(port); }

void BrowserServer::stop() { impl_->stop(); }

}  // namespace run
