// FileDigest: the SHA-256 of a file's bytes, written as 64 lowercase hex
// digits, computed with the EVP interface of the system's libcrypto.
//
// sha256OfFile(path) reads the file in blocks (any size, constant memory);
// it returns an empty string when the file cannot be read, so that a
// caller recording what a run read can say so instead of failing the run.
#ifndef ZORVIN_RUN_FILEDIGEST_H_
#define ZORVIN_RUN_FILEDIGEST_H_

#include <string>

namespace run {

std::string sha256OfFile(const std::string& path);

}  // namespace run

#endif  // ZORVIN_RUN_FILEDIGEST_H_
