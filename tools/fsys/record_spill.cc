/*
 * Collects length-prefixed records in memory and writes them in blocks to an unnamed temporary
 * file, from which they are read back by offset or in runs through a cursor. Offsets count every
 * appended byte, also those still in memory, while reads and overwrites reach only what has been
 * written, so flush() comes between appending a record and reading it. Failures pass through
 * failed(), which leaves the text in error().
 */
#include "record_spill.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "file_io.h"

namespace tarvick::fsys_tool {
namespace {

// A record's length before its bytes.
constexpr std::size_t kLengthBytes = 4;
constexpr std::size_t kPendingLimit = std::size_t{64} << 10;

// Least significant byte first: 300 becomes 2C 01 00 00. lengthOf() undoes it.
void putLength(std::string& out, std::size_t length) {
  for (std::size_t i = 0; i < kLengthBytes; ++i) out.push_back(static_cast<char>((length >> (8 * i)) & 0xFF));
}

std::size_t lengthOf(const char* bytes) {
  std::size_t length = 0;
  for (std::size_t i = 0; i < kLengthBytes; ++i)
    length |= static_cast<std::size_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  return length;
}

std::string temporaryDirectory() {
  const char* tmpdir = std::getenv("TMPDIR");
  return tmpdir && *tmpdir ? tmpdir : "/tmp";
}

}  // namespace

RecordSpill::~RecordSpill() {
  if (fd_ >= 0) ::close(fd_);
}

// Takes the reason from errno, so a check that made no system call sets errno before it calls
// this.
bool RecordSpill::failed(const char* what) {
  error_ = std::string(what) + " a temporary file: " + std::strerror(errno);
  return false;
}

bool RecordSpill::open(const std::string& directory) {
  const std::string where = directory.empty() ? temporaryDirectory() : directory;
  fd_ = unnamedFile(where);
  if (fd_ < 0) {
    failed("cannot make");
    error_ += " (in " + where + ")";
    return false;
  }
  return true;
}

bool RecordSpill::append(std::string_view record, std::uint64_t& offset) {
  // Sizes from 2 GiB up are refused before anything changes, so the four length bytes hold each
  // accepted size in full.
  if (record.size() >> 31 != 0) {
    errno = EFBIG;
    return failed("too large a record for");
  }
  offset = size_;
  putLength(pending_, record.size());
  pending_.append(record);
  size_ += kLengthBytes + record.size();
  return pending_.size() < kPendingLimit || flush();
}

bool RecordSpill::flush() {
  if (pending_.empty()) return true;
  if (!writeAll(fd_, pending_)) return failed("cannot write");
  written_ += pending_.size();
  pending_.clear();
  return true;
}

bool RecordSpill::readBytes(std::uint64_t offset, char* into, std::size_t length) {
  // Compared with written_, not size_: a record still in pending_ counts as past the end.
  if (offset + length > written_) {
    errno = EINVAL;
    return failed("read past the end of");
  }
  return readAt(fd_, into, length, offset) || failed("cannot read");
}

bool RecordSpill::read(std::uint64_t offset, std::string& record) {
  char length[kLengthBytes];
  if (!readBytes(offset, length, kLengthBytes)) return false;
  record.resize(lengthOf(length));
  return record.empty() || readBytes(offset + kLengthBytes, record.data(), record.size());
}

bool RecordSpill::overwrite(std::uint64_t offset, std::size_t at, std::string_view bytes) {
  if (offset + kLengthBytes + at + bytes.size() > written_) {
    errno = EINVAL;
    return failed("write past the end of");
  }
  return writeAt(fd_, bytes.data(), bytes.size(), offset + kLengthBytes + at) || failed("cannot write");
}

RecordSpill::Cursor::Cursor(RecordSpill& file, std::uint64_t begin, std::uint64_t end, std::size_t bufferBytes)
    : file_(&file), at_(begin), end_(end), bufferBytes_(std::max<std::size_t>(bufferBytes, 64)), bufferStart_(begin) {}

// Makes the buffer hold `needed` bytes from at_ on, reading as much of the
// run as the buffer's size allows.
bool RecordSpill::Cursor::fill(std::size_t needed) {
  const std::uint64_t held = bufferStart_ + buffer_.size();
  if (at_ >= bufferStart_ && at_ + needed <= held) return true;
  // Reads ahead, but not beyond end_: with 100 bytes left and a 64 KiB buffer, 100 are read. A
  // length below `needed` means that end_ cuts a record.
  const std::size_t length =
      static_cast<std::size_t>(std::min<std::uint64_t>(std::max(needed, bufferBytes_), end_ - at_));
  if (length < needed) {
    errno = EINVAL;
    return file_->failed("a cut record in");
  }
  buffer_.resize(length);
  bufferStart_ = at_;
  return file_->readBytes(at_, buffer_.data(), length);
}

bool RecordSpill::Cursor::next(std::string& record, std::uint64_t& offset) {
  if (done()) return false;
  if (!fill(kLengthBytes)) return false;
  const std::size_t length = lengthOf(buffer_.data() + (at_ - bufferStart_));
  if (!fill(kLengthBytes + length)) return false;
  // The second fill() may have moved the buffer's start to at_, so the position is worked out
  // again here.
  record.assign(buffer_, static_cast<std::size_t>(at_ - bufferStart_) + kLengthBytes, length);
  offset = at_;
  // at_ moves only once the record is complete, so done() stays false after an error, which tells
  // it from the end.
  at_ += kLengthBytes + length;
  // A record larger than the buffer was read whole: its bytes go.
  if (buffer_.size() > bufferBytes_) {
    // Swapping gives the memory back, where clear() may keep it.
    std::string().swap(buffer_);
    bufferStart_ = at_;
  }
  return true;
}

}  // namespace tarvick::fsys_tool
