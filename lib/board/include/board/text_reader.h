// Reads the board's text files the way the original DOS-era text mode did:
// carriage returns vanish wherever they stand, Ctrl-Z ends the file, and a
// line is whatever comes before the next line feed. A UTF-8 byte-order mark
// at the very start of a file is read as nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarvick {

class TextReader {
 public:
  // `lineCapacity` counts the characters of a line with its line feed, as
  // the original's fixed buffers did (79, 1023, 4095): a line keeps at most
  // lineCapacity - 1 characters of text and the rest of a longer line is
  // dropped.
  explicit TextReader(std::size_t lineCapacity);
  ~TextReader();
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  // Opens an existing file for reading. False when it does not exist, cannot
  // be read, or is a directory.
  bool open(const std::string& path);
  void close();

  // The next line without its line feed. A line that ends at the end of the
  // file without a line feed keeps all its characters. The text stops at
  // the first NUL byte, as a C string would. False at the end of the file,
  // after a Ctrl-Z, or on a read error (which counts as the end).
  bool readLine(std::string& line);
  // Whether the line last read lost characters to the line capacity.
  bool lastLineWasCut() const { return cut_; }

  // With `raw` set, each readLine() also leaves there the bytes of the file
  // that it took, as they stand: the carriage returns, a byte-order mark,
  // what follows a NUL or passes the capacity, and the line feed. Where
  // readLine() returns false, `raw` holds what it passed over on the way
  // (carriage returns before the end), and the rest of the file, a Ctrl-Z
  // and what follows it, begins at offset(). So a program that changes a
  // few lines of a listing can write all the others back byte for byte.
  void keepRawLines(std::string* raw) { raw_ = raw; }
  // The file offset of the first byte that no readLine() has taken.
  std::uint64_t offset() const { return ctrlZOffset_ != kNoCtrlZ ? ctrlZOffset_ : chunkOffset_ + begin_; }

 private:
  bool fill();

  std::size_t maxLength_;
  int fd_ = -1;
  bool ended_ = false;
  bool cut_ = false;
  bool atFileStart_ = false;
  std::string buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  static constexpr std::uint64_t kNoCtrlZ = ~std::uint64_t{0};
  std::uint64_t chunkOffset_ = 0;  // of buffer_[0] in the file
  std::uint64_t ctrlZOffset_ = kNoCtrlZ;  // where a Ctrl-Z ended the file
  std::string* raw_ = nullptr;
};

}  // namespace tarvick
