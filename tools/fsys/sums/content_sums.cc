/*
 * Computes the CRC-32 and SHA-256 of a file in one pass, and gives them out only if the file
 * stayed the same throughout. A caller takes the state with statFile() and hands it to sumFile(),
 * which compares it with the opened file before reading, and with both the descriptor and the name
 * afterwards. Bytes in memory go through the same Summer without those checks.
 */
#include "sums/content_sums.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <zlib.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <vector>

namespace tarvick::fsys_tool {
namespace {

// Large enough that a read costs little beside the hashing of it, small
// enough that a reader thread per core stays far below the memory bound.
constexpr std::size_t kReadBytes = std::size_t{1} << 20;

// Guards afterReadHook, which may be set while other threads are in sumFile().
std::mutex hookMutex;
std::function<void(const std::string&)> afterReadHook;

FileState stateOf(const struct stat& info) {
  FileState state;
  state.size = info.st_size;
  // One number in nanoseconds: 2 s and 5 ns become 2000000005.
  state.mtimeNs = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  state.device = info.st_dev;
  state.inode = info.st_ino;
  return state;
}

// Device and inode tell apart a file that was replaced under its name by another of equal size and
// time.
bool sameFile(const FileState& a, const FileState& b) {
  return a.size == b.size && a.mtimeNs == b.mtimeNs && a.device == b.device && a.inode == b.inode;
}

struct DigestFree {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// Both sums over a stream of blocks.
class Summer {
 public:
  Summer() : context_(EVP_MD_CTX_new()) {
    // A failure here or in add() stays in ok_ and is reported only by finish(), so callers need
    // not check each block.
    ok_ = context_ && EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) == 1;
  }
  void add(const unsigned char* bytes, std::size_t count) {
    crc_ = crc32_z(crc_, bytes, count);
    ok_ = ok_ && EVP_DigestUpdate(context_.get(), bytes, count) == 1;
  }
  // Ends the digest, so it is called once, after the last add(); on failure `sums` is left
  // untouched.
  bool finish(fsys::FileSums& sums) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    ok_ = ok_ && EVP_DigestFinal_ex(context_.get(), digest, &length) == 1 && length == 32;
    if (!ok_) return false;
    sums.crc32 = static_cast<std::uint32_t>(crc_);
    sums.sha256.assign(reinterpret_cast<const char*>(digest), length);
    return true;
  }

 private:
  std::unique_ptr<EVP_MD_CTX, DigestFree> context_;
  uLong crc_ = crc32_z(0, nullptr, 0);
  bool ok_ = false;
};

}  // namespace

bool statFile(const std::string& path, FileState& state, int& error) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    error = errno;
    return false;
  }
  // stat() follows symbolic links, so a link to a regular file passes; pipes, sockets and devices
  // get EINVAL.
  if (!S_ISREG(info.st_mode)) {
    error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    return false;
  }
  state = stateOf(info);
  return true;
}

SumResult sumFile(const std::string& path, const FileState& before) {
  SumResult result;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    result.error = errno;
    return result;
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat opened {};
  if (::fstat(fd, &opened) != 0) {
    result.error = errno;
    return result;
  }
  // The name may have come to mean another file since `before` was taken; this finds out before
  // anything is read.
  if (!sameFile(stateOf(opened), before)) {
    result.outcome = SumOutcome::kChanged;
    return result;
  }
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  std::vector<unsigned char> buffer(kReadBytes);
  Summer summer;
  std::int64_t total = 0;
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      result.error = errno;
      return result;
    }
    if (got == 0) break;
    summer.add(buffer.data(), static_cast<std::size_t>(got));
    total += got;
  }
  {
    std::function<void(const std::string&)> hook;
    {
      // Copied under the lock but called outside it, so that a hook may itself call
      // setAfterReadHook() without deadlock.
      std::lock_guard<std::mutex> lock(hookMutex);
      hook = afterReadHook;
    }
    if (hook) hook(path);
  }
  // The file as it is now, by its descriptor and by its name: written to
  // while it was read, or replaced under its name, its sums are of no
  // file that is there.
  FileState now;
  int error = 0;
  struct stat after {};
  // The byte count is compared too: a file of 1000 bytes that gave only 600 counts as changed.
  if (total != before.size || ::fstat(fd, &after) != 0 || !sameFile(stateOf(after), before) ||
      !statFile(path, now, error) || !sameFile(now, before)) {
    result.outcome = SumOutcome::kChanged;
    return result;
  }
  // A digest failure sets no errno to pass on, hence EIO.
  if (!summer.finish(result.sums)) {
    result.error = EIO;
    return result;
  }
  result.sums.size = before.size;
  result.sums.mtimeNs = before.mtimeNs;
  result.outcome = SumOutcome::kSummed;
  return result;
}

fsys::FileSums sumBytes(std::string_view bytes) {
  Summer summer;
  summer.add(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  fsys::FileSums sums;
  summer.finish(sums);
  sums.size = static_cast<std::int64_t>(bytes.size());
  return sums;
}

// An empty function removes the hook.
void setAfterReadHook(std::function<void(const std::string& path)> hook) {
  std::lock_guard<std::mutex> lock(hookMutex);
  afterReadHook = std::move(hook);
}

std::string hexOf(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (char c : bytes) {
    // Where char is signed, a byte such as 0xAF would be negative and index outside kDigits;
    // unsigned, it gives 10 and 15, "af".
    const auto b = static_cast<unsigned char>(c);
    text += kDigits[b >> 4];
    text += kDigits[b & 0xF];
  }
  return text;
}

std::string crcText(std::uint32_t crc) {
  std::string bytes(4, '\0');
  // Highest byte first whatever the machine's byte order, with leading zeros kept: 0xA1B gives
  // "00000a1b".
  for (int i = 0; i < 4; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>((crc >> (24 - 8 * i)) & 0xFF);
  return hexOf(bytes);
}

}  // namespace tarvick::fsys_tool
