// Writing a file's pages to the disk while the import goes on, instead of
// all of them in the sync at the commit. The write-ahead log of a first
// import grows to the size of the whole filebase, and the checkpoint then
// writes as much again into filebase.db: left in the page cache until the
// sync, every byte is written while the import waits for it. Started
// early, the disk writes beside the import's own work, and the sync waits
// only for what is left. The sync itself is unchanged: this only starts
// the writing sooner, and makes nothing durable that was not before.
#pragma once

#include <cstdint>

namespace tarvick::fsys {

class EarlyWriteback {
 public:
  // Bytes written between two starts of the writing.
  static constexpr std::int64_t kBytesPerStart = std::int64_t{1} << 20;

  // Follows the file at `path`, which this process has open: the writing
  // is started through SQLite's own descriptor of it (another descriptor,
  // once closed, would drop the process's locks on the file). Without one
  // (no such file, no /proc) nothing is done.
  void follow(const char* path);
  // `bytes` more were written to the file.
  void wrote(std::int64_t bytes);
  bool following() const { return fd_ >= 0; }

 private:
  int fd_ = -1;  // not ours: never closed here
  std::int64_t sinceStart_ = 0;
};

}  // namespace tarvick::fsys
