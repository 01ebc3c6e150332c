// A file's CRC-32 and SHA-256 from one read of it, and whether the file
// stayed the same file while it was read. The sums come from zlib and
// OpenSSL's libcrypto (its SHA-NI path where the processor has one).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "fsys/records.h"

namespace tarvick::fsys_tool {

// What a stat tells of a file: enough to know whether stored sums still
// hold (size and time), and whether a name still leads to the same file.
struct FileState {
  std::int64_t size = 0;
  std::int64_t mtimeNs = 0;
  dev_t device = 0;
  ino_t inode = 0;
};

// The file at `path` (a link counting as what it leads to); false with
// `error` (errno) when there is none or it is no regular file (EISDIR,
// EINVAL for a device or a FIFO).
bool statFile(const std::string& path, FileState& state, int& error);

enum class SumOutcome {
  kSummed,   // read whole; `sums` hold, for the state the file had before
  kChanged,  // the file changed, or another took its name, while it was read
  kUnreadable,  // it could not be opened or read (`error`)
};

struct SumResult {
  SumOutcome outcome = SumOutcome::kUnreadable;
  fsys::FileSums sums;
  int error = 0;
};

// Reads the file at `path`, which `before` describes (a stat just taken),
// once for both sums. The sums are those of `before` only when the file
// opened is that file and a stat after the read finds it unchanged.
SumResult sumFile(const std::string& path, const FileState& before);

// The sums of bytes in memory (tests, and the reading above).
fsys::FileSums sumBytes(std::string_view bytes);

// A seam for the tests: called with the path after the last byte of a
// file is read and before the file is looked at again, as another program
// could replace the file at that moment. Empty: nothing is called.
void setAfterReadHook(std::function<void(const std::string& path)> hook);

// The digest's bytes as small hexadecimal digits, as sha256sum prints them.
std::string hexOf(std::string_view bytes);
// The CRC-32 as 8 small hexadecimal digits, as crc32(1) prints it.
std::string crcText(std::uint32_t crc);

}  // namespace tarvick::fsys_tool
