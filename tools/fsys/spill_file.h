// Text that may be shown only later, and may be larger than memory should
// hold: prune reports each merge as it makes it, but may print the report
// only once the transaction has committed. The text goes to an unnamed
// file in the temporary directory (TMPDIR, else /tmp), which vanishes with
// the process, whatever way it ends.
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "text/output_buffer.h"

namespace tarvick::fsys_tool {

class SpillFile {
 public:
  SpillFile() = default;
  ~SpillFile();
  SpillFile(const SpillFile&) = delete;
  SpillFile& operator=(const SpillFile&) = delete;

  // Makes the file; false (with `error` for people) when there is none.
  bool open(std::string& error);
  // Where the text goes. Only after open().
  std::ostream& stream() { return *stream_; }
  // Writes out what is buffered; false with `error` when the file could
  // not take all of it (a full disk).
  bool flush(std::string& error);
  // Writes everything written so far to `out`, from the start; false with
  // `error` when it could not be written or read back.
  bool copyTo(std::ostream& out, std::string& error);

 private:
  int fd_ = -1;
  std::string directory_;
  std::unique_ptr<OutputBuffer> buffer_;
  std::unique_ptr<std::ostream> stream_;
};

}  // namespace tarvick::fsys_tool
