#include "early_writeback.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string_view>

namespace tarvick::fsys {
namespace {

// The descriptor open in this process on the file `path` names, by device
// and inode; -1 when there is none.
int descriptorOf(const char* path) {
  struct stat target {};
  if (path == nullptr || ::stat(path, &target) != 0 || !S_ISREG(target.st_mode)) return -1;
  DIR* fds = ::opendir("/proc/self/fd");
  if (fds == nullptr) return -1;
  const int own = ::dirfd(fds);
  int found = -1;
  while (const struct dirent* item = ::readdir(fds)) {
    if (item->d_name[0] < '0' || item->d_name[0] > '9') continue;
    char* end = nullptr;
    const long fd = std::strtol(item->d_name, &end, 10);
    if (*end != '\0' || fd == own || fd < 0 || fd > 1 << 30) continue;
    struct stat info {};
    if (::fstat(static_cast<int>(fd), &info) == 0 && info.st_dev == target.st_dev && info.st_ino == target.st_ino) {
      found = static_cast<int>(fd);
      break;
    }
  }
  ::closedir(fds);
  return found;
}

}  // namespace

void EarlyWriteback::follow(const char* path) {
  fd_ = descriptorOf(path);
  sinceStart_ = 0;
}

void EarlyWriteback::wrote(std::int64_t bytes) {
  if (fd_ < 0) return;
  sinceStart_ += bytes;
  if (sinceStart_ < kBytesPerStart) return;
  sinceStart_ = 0;
  // Starts writing the pages not yet being written, and returns; whether
  // it could is of no matter: the sync writes whatever is left.
  (void)::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
}

}  // namespace tarvick::fsys
