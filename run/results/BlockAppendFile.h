// BlockAppendFile: a file that grows only by whole blocks, each appended
// completely or not at all, also when other processes append to the same
// file at the same time (a study runs many programs on one scalar file).
//
// Contract:
//   open()          opens the file for appending, creating it; raises
//                   "Cannot open output file `<name>'".
//   append(block)   while holding an exclusive flock on the file: notes its
//                   size, writes the block at its end (however many write
//                   calls that takes), and on a regular file syncs the data,
//                   so that a failure that shows only then (a quota or full
//                   disk on a network file system) is caught as well.  On any
//                   failure it truncates the file back to the noted size and
//                   raises "Cannot write <what> `<name>'".  Every process that
//                   appends this way takes the lock first, so no block of
//                   another process lands inside this one or between its
//                   start and a rollback.  Devices, pipes and sockets (say
//                   /dev/null) are written as they are: no lock, sync or
//                   rollback.
//   close()         closes the file; never raises (nothing is buffered).
#ifndef ZORVIN_RUN_BLOCKAPPENDFILE_H_
#define ZORVIN_RUN_BLOCKAPPENDFILE_H_

#include <string>
#include <utility>

namespace run {

class BlockAppendFile {
 public:
  // `what` names the file in the write error, e.g. "output scalar file".
  explicit BlockAppendFile(const char* what) : what_(what) {}
  ~BlockAppendFile() { close(); }
  BlockAppendFile(const BlockAppendFile&) = delete;
  BlockAppendFile& operator=(const BlockAppendFile&) = delete;

  const std::string& name() const { return name_; }
  // Only while closed.
  void setName(std::string name) { name_ = std::move(name); }

  bool isOpen() const { return fd_ >= 0; }
  void open();
  // Only while open.
  void append(const std::string& block);
  void close();

 private:
  [[noreturn]] void writeFailed() const;
  // Writes the block and syncs a regular file; false on any failure.
  bool writeAll(const std::string& block, bool regular) const;

  const char* what_;
  std::string name_;
  int fd_ = -1;
};

}  // namespace run

#endif  // ZORVIN_RUN_BLOCKAPPENDFILE_H_
