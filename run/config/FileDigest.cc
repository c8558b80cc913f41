/*
 * Computes SHA-256 digests through an OpenSSL EVP context that newContext prepares and hexDigest
 * finishes. sha256OfFile feeds it file blocks and sha256OfBytes one buffer, and both turn any
 * failure into an empty string.
 */
#include "run/config/FileDigest.h"

#include <openssl/evp.h>

#include <cstdio>
#include <memory>

namespace run {

namespace {

struct ContextFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct FileClose {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

using Context = std::unique_ptr<EVP_MD_CTX, ContextFree>;

Context newContext() {
  Context context(EVP_MD_CTX_new());
  // A context that fails to initialise is freed here, so callers only ever see null or a ready
  // context.
  if (context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) context.reset();
  return context;
}

std::string hexDigest(EVP_MD_CTX* context) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context, digest, &length) != 1) return {};
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * length);
  for (unsigned int i = 0; i < length; ++i) {
    // The high nibble comes first, so the byte 0xa3 becomes "a3" and a 32-byte digest gives 64
    // characters.
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

}  // namespace

std::string sha256OfFile(const std::string& path) {
  std::unique_ptr<std::FILE, FileClose> file(std::fopen(path.c_str(), "rb"));
  Context context = newContext();
  if (!file || !context) return {};
  unsigned char block[1 << 16];
  size_t got;
  // fread returns 0 at end of file and on error alike, and ferror below tells them apart. An empty
  // file yields the digest of no bytes.
  while ((got = std::fread(block, 1, sizeof block, file.get())) > 0) {
    if (EVP_DigestUpdate(context.get(), block, got) != 1) return {};
  }
  if (std::ferror(file.get())) return {};
  return hexDigest(context.get());
}

std::string sha256OfBytes(std::string_view bytes) {
  Context context = newContext();
  if (!context || EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1) return {};
  return hexDigest(context.get());
}

}  // namespace run
