/*
 * Runs an HTTP server on its own thread. It serves the page's assets, a live event stream from
 * BrowserFeed, and API calls that become BrowserChannel requests for the simulation thread. Every
 * request first passes a Host and token check. start() routes, binds and launches the listener;
 * stop() closes the feed and channel before stopping it.
 */
#include "run/BrowserServer.h"

#include <httplib.h>
#include <signal.h>

#include <chrono>
#include <string>

#include "kit/Error.h"
#include "run/BrowserAccess.h"
#include "run/BrowserAssets.h"
#include "run/BrowserChannel.h"
#include "run/BrowserFeed.h"

namespace run {

namespace {

using namespace std::chrono_literals;

// How long a handler waits for the simulation before it answers 503.
constexpr auto kAnswerTimeout = 30s;
// A page that gets nothing for this long is sent a comment, which tells
// the server whether it is still there: a closed page's feed frees its
// thread soon.
constexpr auto kFeedKeepAlive = 2s;
// Each open feed holds a thread, and so does each connection a browser
// keeps open between requests (for up to its keep-alive time): a page
// opens several, and a reloaded page's old ones linger a moment.
constexpr std::size_t kThreads = 32;

const char* const kSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

std::string withToken(std::string_view page, const std::string& token) {
  std::string text(page);
  const std::string mark = "{{TOKEN}}";
  // The token is hexadecimal: it never holds the mark.
  for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark)) text.replace(at, mark.size(), token);
  return text;
}

BrowserRequest requestOf(const httplib::Request& req) {
  BrowserRequest r;
  // The verb is the route's captured group: "/api/step?token=ab&n=5" gives verb "step" and params
  // {n: "5"}. The token is dropped, so it never reaches the simulation.
  r.verb = req.matches[1];
  for (const auto& [name, value] : req.params) {
    if (name != "token") r.params.emplace(name, value);
  }
  return r;
}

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

  BrowserAccess& access_;
  BrowserChannel& channel_;
  BrowserFeed& feed_;
  httplib::Server server_;
  std::thread thread_;
};

void BrowserServer::Impl::route() {
  // The pool's size limits how many feeds and connections are served at once.
  server_.new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
  server_.set_tcp_nodelay(true);
  server_.set_default_headers({{"Content-Security-Policy", kSecurityPolicy},
                               {"X-Content-Type-Options", "nosniff"},
                               {"Referrer-Policy", "no-referrer"},
                               {"Cache-Control", "no-store"}});
  // Runs before any route, so the page at "/", every asset, the feed and the API all need the
  // right Host and token.
  server_.set_pre_routing_handler(
      [this](const httplib::Request& req, httplib::Response& res) { return refuseStrangers(req, res); });
  for (const BrowserAsset& asset : browserAssets()) {
    // The page is served at "/" with the token written into it; every other asset keeps its own
    // path.
    const bool page = asset.path == "/live.html";
    server_.Get(page ? "/" : std::string(asset.path), [this, asset, page](const httplib::Request&,
                                                                             httplib::Response& res) {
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
  if (access_.hostMatches(req.get_header_value("Host")) && access_.tokenMatches(req.get_param_value("token")))
    return httplib::Server::HandlerResponse::Unhandled;
  res.status = 403;
  return httplib::Server::HandlerResponse::Handled;
}

void BrowserServer::Impl::serveFeed(httplib::Response& res) {
  // The read position lives in a shared counter, so it carries over across the provider's repeated
  // calls for this one stream.
  auto position = std::make_shared<std::size_t>(0);
  res.set_chunked_content_provider("text/event-stream", [this, position](std::size_t, httplib::DataSink& sink) {
    std::string text;
    // A false from next() ends the stream. An empty text after the keep-alive wait becomes a
    // comment line, which an event-stream reader ignores.
    if (!feed_.next(*position, text, kFeedKeepAlive)) {
      sink.done();
      return true;
    }
    if (text.empty()) text = ": still here\n\n";
    // A failed write, as to a closed page, returns false and ends the stream.
    return sink.write(text.data(), text.size());
  });
}

void BrowserServer::Impl::ask(const httplib::Request& req, httplib::Response& res) {
  const std::optional<std::string> answer = channel_.ask(requestOf(req), kAnswerTimeout);
  // A timeout and a closed channel both give 503 with a JSON error body.
  if (!answer) {
    res.status = 503;
    res.set_content("{\"ok\":false,\"error\":\"the simulation did not answer in time\"}", "application/json");
    return;
  }
  res.set_content(*answer, "application/json");
}

void BrowserServer::Impl::start(int port) {
  route();
  // With port 0 the system picks a port and bind_to_any_port returns it, so setPort() gets the
  // real one.
  const bool bound = port == 0 ? (port = server_.bind_to_any_port(BrowserAccess::HOST)) > 0
                               : server_.bind_to_port(BrowserAccess::HOST, port);
  if (!bound) throw kit::RuntimeError::format("Cannot listen on %s port %d", BrowserAccess::HOST, port);
  access_.setPort(port);
  // The server's threads (this one and the pool it starts) leave the stop
  // signals to the main thread, whose waits they must interrupt.
  sigset_t stops, before;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  // The new thread inherits this mask; the calling thread's own mask is restored right after.
  pthread_sigmask(SIG_BLOCK, &stops, &before);
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  // stop() only ends a server that is running.
  while (!server_.is_running()) std::this_thread::sleep_for(1ms);
}

void BrowserServer::Impl::stop() {
  // Unjoinable after a first stop() or when never started, so a second call, as from the
  // destructor, returns here.
  if (!thread_.joinable()) return;
  feed_.close();
  // Closing the channel releases handlers waiting in ask(), which then answer 503, before the
  // server stops and its thread is joined.
  channel_.close();
  server_.stop();
  thread_.join();
}

BrowserServer::BrowserServer(BrowserAccess& access, BrowserChannel& channel, BrowserFeed& feed)
    : impl_(std::make_unique<Impl>(access, channel, feed)) {}

BrowserServer::~BrowserServer() { stop(); }

void BrowserServer::start(int port) { impl_->start(port); }

void BrowserServer::stop() { impl_->stop(); }

}  // namespace run
