// BrowserFeed: the live feed of the Browser interface, as the server sends
// it to every open page: a stream of server-sent events (the body of a
// chunked `text/event-stream` response).  The simulation thread publishes
// chunks of ready event text (at most about 20 a second); each page's
// server thread sends them in order.
//
// A page opened in the middle of a run gets the run from its start: the
// feed keeps the chunks published since the last reset(), the first of
// which holds the run's module tree.  When they pass `budget` bytes the
// oldest ones after that first are dropped, and a page that had not been
// sent them yet goes on from the oldest chunk kept.  The default budget is
// what a page reads and draws in about a second (the module tree and
// neighbour lists of 1000 nodes are some 2 MB, a twentieth of a second of
// their run fast some 0.2 MB), so that a page opened late is usable at
// once; it then shows the run's start and its latest part.
//
// Contract:
//   reset()            (simulation thread) a new run: the chunks before go,
//                      and every page is sent the new run from its start.
//   publish(text)      (simulation thread) appends a chunk; text is whole
//                      events ("event: x\ndata: ...\n\n").
//   next(position, out, wait)  (server threads) appends to `out` the
//                      chunks from `position` on (a count of chunks
//                      published since the start, which it advances),
//                      waiting at most `wait` for one; false once the feed
//                      is closed.
//   close()            wakes every waiting page thread for good.
#ifndef ZORVIN_RUN_BROWSERFEED_H_
#define ZORVIN_RUN_BROWSERFEED_H_

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

namespace run {

class BrowserFeed {
 public:
  explicit BrowserFeed(std::size_t budget = std::size_t(8) << 20) : budget_(budget) {}

  void reset();
  void publish(std::string text);
  bool next(std::size_t& position, std::string& out, std::chrono::milliseconds wait);
  void close();

 private:
  const std::size_t budget_;
  std::mutex mutex_;
  std::condition_variable published_;
  // The chunks kept, by their count since the feed began.
  std::map<std::size_t, std::string> chunks_;
  std::size_t publishedCount_ = 0;
  std::size_t runStart_ = 0;  // count of the run's first chunk
  std::size_t bytes_ = 0;
  bool closed_ = false;
};

}  // namespace run

#endif  // ZORVIN_RUN_BROWSERFEED_H_
