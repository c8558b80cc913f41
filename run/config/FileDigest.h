// FileDigest: the SHA-256 of a file's bytes, or of bytes in memory, written
// as 64 lowercase hex digits, computed with the EVP interface of the
// system's libcrypto.
//
// sha256OfFile(path) reads the file in blocks (any size, constant memory);
// it returns an empty string when the file cannot be read, so that a
// caller recording what a run read can say so instead of failing the run.
// sha256OfBytes(bytes) digests what a reader already holds (the bytes a
// configuration file was parsed from); empty only if libcrypto fails.
#ifndef ZORVIN_RUN_FILEDIGEST_H_
#define ZORVIN_RUN_FILEDIGEST_H_

#include <string>
#include <string_view>

namespace run {

std::string sha256OfFile(const std::string& path);
std::string sha256OfBytes(std::string_view bytes);

}  // namespace run

#endif  // ZORVIN_RUN_FILEDIGEST_H_
