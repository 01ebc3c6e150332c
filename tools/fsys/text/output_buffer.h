// Standard output of fsys as a stream buffer over a file descriptor that
// keeps the reason of the first failed write, so that fsys can say why its
// output was lost ("No space left on device", "Broken pipe") and stop.
#pragma once

#include <streambuf>
#include <string>

namespace tarvick::fsys_tool {

class OutputBuffer : public std::streambuf {
 public:
  explicit OutputBuffer(int fd);
  ~OutputBuffer() override;
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;

  // The errno value of the first write that failed, or 0. After a failure
  // every later write fails too, so nothing is written out of order.
  int error() const { return error_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* data, std::streamsize size) override;
  int sync() override;

 private:
  bool writeAll(const char* data, std::size_t size);
  bool drain();

  int fd_;
  int error_ = 0;
  std::string buffer_;
};

}  // namespace tarvick::fsys_tool
