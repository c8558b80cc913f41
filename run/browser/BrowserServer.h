// BrowserServer: the HTTP server of the Browser interface, on the loopback
// address, in threads of its own (which never take SIGINT or SIGTERM: the
// main thread does).
//
// A new connection waits in BrowserGate, without a thread, until its
// request head came whole (within a second and 16 KiB); then a thread of a
// fixed pool serves that one request and closes the connection.  So idle
// or slow clients, however many, hold no thread, and a request that comes
// whole is served at once.  A body is limited to 16 KiB (413).
//
// Every request must pass BrowserAccess (its Host header and its `token`
// parameter), the page itself included; any other is refused with 403 and
// no content, and one with two Host headers with 400.  Every response forbids loading anything from elsewhere
// (Content-Security-Policy: only this server's own scripts, styles and
// connections, no frames, no forms, no plugins) and being cached.
//   GET  /                 the page (live.html, the token written into its
//                          links to its script and style)
//   GET  /<asset>          its script and style (BrowserAssets)
//   GET  /feed             the live feed (BrowserFeed) as server-sent events
//   GET  /api/<query>      state, module?id=N, events?k=N
//   POST /api/<command>    setup?run=N, step, run, fast, until?time=T or
//                          until?event=N, stop, finish
// Queries and commands go to the simulation thread through BrowserChannel;
// their answer is its JSON text, or 503 when it did not come within 30 s
// (the simulation is busy, for example setting up a large network).
#ifndef ZORVIN_RUN_BROWSERSERVER_H_
#define ZORVIN_RUN_BROWSERSERVER_H_

#include <memory>
#include <thread>

namespace run {

class BrowserAccess;
class BrowserChannel;
class BrowserFeed;

class BrowserServer {
 public:
  BrowserServer(BrowserAccess& access, BrowserChannel& channel, BrowserFeed& feed);
  ~BrowserServer();
  BrowserServer(const BrowserServer&) = delete;
  BrowserServer& operator=(const BrowserServer&) = delete;

  // Listens on 127.0.0.1:port (0: a free port chosen by the system) and
  // tells `access` the port; raises kit::RuntimeError "Cannot listen on
  // 127.0.0.1 port %d" when it cannot.
  void start(int port);
  // Stops listening, ends the feeds and waits for the server's threads.
  void stop();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace run

#endif  // ZORVIN_RUN_BROWSERSERVER_H_
