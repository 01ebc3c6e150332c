// A temporary file for what a run finds when it may be more than memory
// should hold (fsys diz at a board of a million archives): records of
// bytes appended one after another, read back in order, one at a time, or
// in several runs side by side, and changed in place (where SpillFile
// keeps one text to copy out whole). The file has no name (file_io.h:
// unnamedFile), so that a run killed at any moment leaves nothing behind,
// and it is gone when the RecordSpill is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvick::fsys_tool {

class RecordSpill {
 public:
  RecordSpill() = default;
  ~RecordSpill();
  RecordSpill(const RecordSpill&) = delete;
  RecordSpill& operator=(const RecordSpill&) = delete;

  // Makes the file in `directory` (when empty: TMPDIR, else /tmp); false
  // with error() set when it cannot.
  bool open(const std::string& directory = {});
  // Appends one record; `offset` is where it begins, for read() and
  // overwrite(). Written through a buffer: flush() before reading.
  bool append(std::string_view record, std::uint64_t& offset);
  bool flush();
  // The end of the last record appended.
  std::uint64_t size() const { return size_; }
  // The record that begins at `offset`.
  bool read(std::uint64_t offset, std::string& record);
  // Replaces `bytes.size()` bytes of the record at `offset`, `at` bytes in
  // (a record keeps its length).
  bool overwrite(std::uint64_t offset, std::size_t at, std::string_view bytes);
  const std::string& error() const { return error_; }

  // Reads the records of [begin, end) in order, through a buffer of its
  // own of about `bufferBytes`: several cursors over one file read its
  // runs side by side.
  class Cursor {
   public:
    Cursor(RecordSpill& file, std::uint64_t begin, std::uint64_t end, std::size_t bufferBytes = std::size_t{64} << 10);
    // The next record and where it begins; false at the end (done())
    // or on an error (the file's error() says which).
    bool next(std::string& record, std::uint64_t& offset);
    bool done() const { return at_ >= end_; }

   private:
    bool fill(std::size_t needed);

    RecordSpill* file_;
    std::uint64_t at_, end_;
    std::size_t bufferBytes_;
    std::string buffer_;
    std::uint64_t bufferStart_ = 0;  // the file offset of buffer_[0]
  };

 private:
  bool failed(const char* what);
  bool readBytes(std::uint64_t offset, char* into, std::size_t length);

  int fd_ = -1;
  std::string pending_;  // appended, not yet written
  std::uint64_t size_ = 0;
  std::uint64_t written_ = 0;
  std::string error_;
};

}  // namespace tarvick::fsys_tool
