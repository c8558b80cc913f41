// BrowserAccess: who may drive a run from a browser.  The Browser
// interface serves its page on the loopback address only, and answers a
// request only when
//   - it carries the access token, a random text drawn from the operating
//     system's random source (128 bits, as 32 hexadecimal digits) when the
//     program starts, which the program prints with the address and which
//     is compared in constant time; and
//   - its Host header names the loopback address (127.0.0.1 or localhost)
//     and the server's port, so that a page of another site whose name was
//     pointed at this machine (DNS rebinding) is refused even before the
//     token is looked at.
// So another user of the machine, or a page of another origin open in the
// same browser, can neither see the run nor drive it.
#ifndef ZORVIN_RUN_BROWSERACCESS_H_
#define ZORVIN_RUN_BROWSERACCESS_H_

#include <string>
#include <string_view>

namespace run {

class BrowserAccess {
 public:
  static constexpr const char* HOST = "127.0.0.1";

  // Draws the token; raises kit::RuntimeError "Cannot draw the browser's
  // access token: %s" when the random source fails.
  BrowserAccess();

  // The port the server listens on, once it is bound.
  void setPort(int port) { port_ = port; }
  int port() const { return port_; }
  const std::string& token() const { return token_; }
  // The address to open: http://127.0.0.1:PORT/?token=TOKEN.
  std::string address() const;

  bool tokenMatches(std::string_view given) const;
  bool hostMatches(std::string_view host) const;

 private:
  std::string token_;
  int port_ = 0;
};

}  // namespace run

#endif  // ZORVIN_RUN_BROWSERACCESS_H_
