/*
 * Builds the browser access token from 16 bytes of getrandom output as 32 lowercase hexadecimal
 * digits, then checks a request's token and Host header against it and the bound port.
 */
#include "run/browser/BrowserAccess.h"

#include <openssl/crypto.h>
#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "kit/Error.h"

namespace run {

namespace {

constexpr std::size_t kTokenBytes = 16;

// Loops because getrandom may return fewer bytes than asked; EINTR retries, and any other failure
// throws, so a token is never built from partly filled bytes.
void drawRandom(unsigned char* bytes, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = getrandom(bytes + got, size - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0)
      throw kit::RuntimeError(std::string("Cannot draw the browser's access token: ") + std::strerror(errno), nullptr);
    got += static_cast<std::size_t>(n);
  }
}

}  // namespace

BrowserAccess::BrowserAccess() {
  unsigned char bytes[kTokenBytes];
  drawRandom(bytes, sizeof bytes);
  static const char kHex[] = "0123456789abcdef";
  for (const unsigned char b : bytes) {
    // High nibble first: the byte 0xa7 gives "a7".
    token_ += kHex[b >> 4];
    token_ += kHex[b & 15];
  }
}

std::string BrowserAccess::address() const {
  return std::string("http://") + HOST + ":" + std::to_string(port_) + "/?token=" + token_;
}

bool BrowserAccess::tokenMatches(std::string_view given) const {
  // The length is no secret (always 32); the comparison of the digits
  // takes the same time wherever they differ.
  return given.size() == token_.size() && CRYPTO_memcmp(given.data(), token_.data(), token_.size()) == 0;
}

bool BrowserAccess::hostMatches(std::string_view host) const {
  const std::string port = ":" + std::to_string(port_);
  return host == std::string(HOST) + port || host == "localhost" + port;
}

}  // namespace run
