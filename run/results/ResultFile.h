// ResultFile: one result file, opened for appending when its first line of
// a run is due, written through a stdio buffer and closed at run end.
//
// Contract: every failure is reported exactly once as a kit::RuntimeError.
// open() raises "Cannot open output file `<name>'"; a write that fails,
// or a flush or close that fails (data still in the buffer when the disk
// is full), raises "Cannot write <what> `<name>'".  Once a write failure
// was reported, close() releases the broken file without raising again.
// close() always leaves the file closed, even when it raises.
#ifndef ZORVIN_RUN_RESULTFILE_H_
#define ZORVIN_RUN_RESULTFILE_H_

#include <cstddef>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace run {

class ResultFile {
 public:
  // `what` names the file in the write error, e.g. "output vector file".
  // `bufferSize` 0 keeps the stdio default buffer.
  ResultFile(const char* what, std::size_t bufferSize);
  // Closes an open file; an unreported failure can only go to stderr here.
  ~ResultFile();
  ResultFile(const ResultFile&) = delete;
  ResultFile& operator=(const ResultFile&) = delete;

  const std::string& name() const { return name_; }
  // Only while closed.
  void setName(std::string name) { name_ = std::move(name); }

  bool isOpen() const { return file_ != nullptr; }
  void open();
  void write(const char* data, std::size_t size) {
    if (std::fwrite(data, 1, size, file_) != size) writeFailed();
  }
  void write(const std::string& s) { write(s.data(), s.size()); }
  void close();

 private:
  [[noreturn]] void writeFailed();

  const char* what_;
  std::vector<char> buffer_;
  std::string name_;
  std::FILE* file_ = nullptr;
  bool failureReported_ = false;
};

}  // namespace run

#endif  // ZORVIN_RUN_RESULTFILE_H_
