#include "run/results/BlockAppendFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "kit/Error.h"

namespace run {

namespace {

// Holds an exclusive flock for its lifetime.  A file system that cannot
// lock at all still gets the append, unlocked: losing the results would be
// worse than the rare interleaving with another process.
class ExclusiveLock {
 public:
  explicit ExclusiveLock(int fd) : fd_(fd) {
    while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~ExclusiveLock() { flock(fd_, LOCK_UN); }
  ExclusiveLock(const ExclusiveLock&) = delete;
  ExclusiveLock& operator=(const ExclusiveLock&) = delete;

 private:
  int fd_;
};

}  // namespace

void BlockAppendFile::open() {
  fd_ = ::open(name_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ < 0) throw kit::RuntimeError::format("Cannot open output file `%s'", name_.c_str());
}

void BlockAppendFile::close() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
}

void BlockAppendFile::writeFailed() const {
  throw kit::RuntimeError::format("Cannot write %s `%s'", what_, name_.c_str());
}

bool BlockAppendFile::writeAll(const std::string& block, bool regular) const {
  const char* p = block.data();
  size_t left = block.size();
  while (left > 0) {
    const ssize_t n = ::write(fd_, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= static_cast<size_t>(n);
  }
  return !regular || fdatasync(fd_) == 0;
}

void BlockAppendFile::append(const std::string& block) {
  struct stat st;
  if (fstat(fd_, &st) != 0) writeFailed();
  if (!S_ISREG(st.st_mode)) {
    if (!writeAll(block, false)) writeFailed();
    return;
  }
  ExclusiveLock lock(fd_);
  // The size under the lock: no other locking writer can change it now.
  if (fstat(fd_, &st) != 0) writeFailed();
  if (writeAll(block, true)) return;
  // Whatever part of the block reached the file goes again, so the file is
  // exactly as it was before this append.
  while (ftruncate(fd_, st.st_size) != 0 && errno == EINTR) {
  }
  writeFailed();
}

}  // namespace run
