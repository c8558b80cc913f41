// BrowserConnection: one accepted connection of the Browser interface's
// server, as the HTTP library reads and writes it, once BrowserGate has
// read its request head whole.  Reads give the bytes the gate already read
// first, then what else comes on the socket (a body), each read waiting at
// most `readTimeout`; a write waits at most `writeTimeout` for room.  It
// owns the socket: the destructor shuts it down and closes it.
#ifndef ZORVIN_RUN_BROWSERCONNECTION_H_
#define ZORVIN_RUN_BROWSERCONNECTION_H_

#include <httplib.h>

#include <chrono>
#include <string>

namespace run {

class BrowserConnection : public httplib::Stream {
 public:
  BrowserConnection(int socket, std::string received, std::chrono::milliseconds readTimeout,
                    std::chrono::milliseconds writeTimeout);
  ~BrowserConnection() override;
  BrowserConnection(const BrowserConnection&) = delete;
  BrowserConnection& operator=(const BrowserConnection&) = delete;

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  int socket() const override { return socket_; }

 private:
  const int socket_;
  const std::string received_;
  std::size_t readFrom_ = 0;  // of received_
  const int readTimeoutMs_;
  const int writeTimeoutMs_;
};

}  // namespace run

#endif  // ZORVIN_RUN_BROWSERCONNECTION_H_
