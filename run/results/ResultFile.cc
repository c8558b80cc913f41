/*
 * Wraps one stdio stream for a result file. open() appends and installs the owned buffer, write()
 * raises on a short fwrite, and close() checks the error flag and fclose. A failure is reported
 * once, and the destructor can only print it.
 */
#include "run/results/ResultFile.h"

#include "kit/Error.h"

namespace run {

ResultFile::ResultFile(const char* what, std::size_t bufferSize) : what_(what), buffer_(bufferSize) {}

ResultFile::~ResultFile() {
  if (file_ == nullptr) return;
  const bool failed = std::fclose(file_) != 0;
  if (failed && !failureReported_) std::fprintf(stderr, "Cannot write %s `%s'\n", what_, name_.c_str());
}

void ResultFile::open() {
  file_ = std::fopen(name_.c_str(), "a");
  if (file_ == nullptr) throw kit::RuntimeError::format("Cannot open output file `%s'", name_.c_str());
  if (!buffer_.empty()) std::setvbuf(file_, buffer_.data(), _IOFBF, buffer_.size());
  failureReported_ = false;
}

void ResultFile::writeFailed() {
  failureReported_ = true;
  throw kit::RuntimeError::format("Cannot write %s `%s'", what_, name_.c_str());
}

void ResultFile::close() {
  if (file_ == nullptr) return;
  std::FILE* f = file_;
  // The stream is cleared before anything can raise, so the file stays closed even when close()
  // throws.
  file_ = nullptr;
  // ferror catches a failed write that fwrite did not show in its count.
  bool failed = std::ferror(f) != 0;
  if (std::fclose(f) != 0) failed = true;
  if (failed && !failureReported_) writeFailed();
}

}  // namespace run
