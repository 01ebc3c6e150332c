#include "board/text_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvick {
namespace {

constexpr std::size_t kChunk = std::size_t{64} * 1024;
constexpr char kCtrlZ = '\x1a';
// Editors save UTF-8 text with this mark in front; it is no text of the file.
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

TextReader::TextReader(std::size_t lineCapacity)
    : maxLength_(lineCapacity > 0 ? lineCapacity - 1 : 0) {}

TextReader::~TextReader() { close(); }

bool TextReader::open(const std::string& path) {
  close();
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info {};
  // A fifo or device would block or never end; only regular files are text.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  ended_ = false;
  atFileStart_ = true;
  buffer_.resize(kChunk);
  begin_ = end_ = 0;
  chunkOffset_ = 0;
  ctrlZOffset_ = kNoCtrlZ;
  return true;
}

void TextReader::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  ended_ = true;
  begin_ = end_ = 0;
}

bool TextReader::fill() {
  if (ended_ || fd_ < 0) return false;
  for (;;) {
    chunkOffset_ += end_;
    begin_ = end_ = 0;
    ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ended_ = true;
      return false;
    }
    begin_ = 0;
    end_ = static_cast<std::size_t>(got);
    if (atFileStart_) {
      atFileStart_ = false;
      if (std::string_view(buffer_.data(), end_).starts_with(kUtf8ByteOrderMark)) {
        begin_ = kUtf8ByteOrderMark.size();
        if (raw_) raw_->append(kUtf8ByteOrderMark);
        if (begin_ == end_) continue;
      }
    }
    return true;
  }
}

bool TextReader::readLine(std::string& line) {
  line.clear();
  if (raw_) raw_->clear();
  cut_ = false;
  // A line exists once a byte other than CR belongs to it: CRs vanish before
  // anything else sees the bytes, so a stray CR before the end of the file
  // or before a Ctrl-Z makes no line of its own.
  bool found = false;
  bool nulSeen = false;
  for (;;) {
    if (begin_ == end_ && !fill()) return found;
    const char* data = buffer_.data() + begin_;
    std::size_t available = end_ - begin_;
    const void* lf = std::memchr(data, '\n', available);
    std::size_t take = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - data) : available;
    // Ctrl-Z ends the file: whatever follows it is never read.
    const void* eof = std::memchr(data, kCtrlZ, take);
    bool endOfFile = eof != nullptr;
    if (endOfFile) take = static_cast<std::size_t>(static_cast<const char*>(eof) - data);
    if (raw_) raw_->append(data, take + (lf && !endOfFile ? 1 : 0));
    if (!nulSeen) {
      const void* nul = std::memchr(data, '\0', take);
      std::size_t text = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - data) : take;
      // The runs between CRs are copied whole: every listing line is read
      // twice per import, and a byte at a time showed in its profile.
      for (const char* run = data; run < data + text;) {
        const void* cr = std::memchr(run, '\r', static_cast<std::size_t>(data + text - run));
        const char* runEnd = cr ? static_cast<const char*>(cr) : data + text;
        if (runEnd > run) {
          found = true;
          std::size_t room = maxLength_ - line.size();  // never negative: appends stop at maxLength_
          auto length = static_cast<std::size_t>(runEnd - run);
          if (length > room) cut_ = true;
          line.append(run, std::min(room, length));
        }
        run = runEnd + (cr ? 1 : 0);
      }
      if (nul) found = nulSeen = true;
    }
    if (endOfFile) {
      ended_ = true;
      ctrlZOffset_ = chunkOffset_ + begin_ + take;
      begin_ = end_;
      // A Ctrl-Z at the very start of a line leaves no line behind.
      return found;
    }
    begin_ += take;
    if (lf) {
      ++begin_;
      return true;
    }
  }
}

}  // namespace tarvick
