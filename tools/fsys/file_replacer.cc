#include "file_replacer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "file_io.h"

namespace tarvick::fsys_tool {
namespace {

// Bytes gathered before they go to the disk: a listing is written line by
// line, and a write call per line would make a large listing slow.
constexpr std::size_t kWriteChunk = std::size_t{64} * 1024;

std::string reason() { return std::strerror(errno); }

std::function<void(const std::string&)>& beforeRename() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

std::string directoryOf(const std::string& path) {
  std::string directory = std::filesystem::path(path).parent_path().string();
  return directory.empty() ? "." : directory;
}

std::string fileNameOf(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

// A descriptor closed when it goes out of scope.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

bool syncDirectory(const std::string& directory) {
  Descriptor fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return fd.get() >= 0 && ::fsync(fd.get()) == 0;
}

mode_t currentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// The old version's owner, group and mode for the new one. Run as root
// they must take (the board's user would lose its own listing otherwise);
// anyone else cannot give a file away, and keeps at least the group when
// it belongs to it.
bool takeOver(int fd, const struct stat& old) {
  if (::geteuid() == 0) {
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) return false;
  } else if (old.st_gid != ::getegid() && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
    // Not a member of the old group: the new version has the user's own.
  }
  return ::fchmod(fd, old.st_mode & 07777) == 0;
}

// A file that did not exist gets the mode any new file of the user gets
// (mkstemp makes it 0600). Made by root in the board's directory, it
// belongs to the directory's owner and group, so that the board, which
// adds the lines of its uploads to its listing, can still write it.
bool takeNew(int fd, const std::string& directory) {
  if (::geteuid() == 0) {
    struct stat dir {};
    if (::stat(directory.c_str(), &dir) != 0 || ::fchown(fd, dir.st_uid, dir.st_gid) != 0) return false;
  }
  return ::fchmod(fd, 0666 & ~currentUmask()) == 0;
}

// The old version kept as `backup`, atomically replacing what stood there:
// hard-linked under a temporary name and renamed, or, where the file
// system has no hard links, copied and synced first.
bool keepBackup(const std::string& directory, const std::string& path, const std::string& kind,
                const std::string& backup, std::string& error) {
  std::string linkPath =
      directory + "/." + fileNameOf(path) + ".bak.fsys-" + std::to_string(::getpid());
  ::unlink(linkPath.c_str());
  if (::link(path.c_str(), linkPath.c_str()) != 0) {
    std::error_code failed;
    std::filesystem::copy_file(path, linkPath, failed);
    Descriptor copy(failed ? -1 : ::open(linkPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (failed || copy.get() < 0 || ::fsync(copy.get()) != 0) {
      error = "cannot keep the old " + kind + " as " + backup + ": " +
              (failed ? failed.message() : reason());
      ::unlink(linkPath.c_str());
      return false;
    }
  }
  if (::rename(linkPath.c_str(), backup.c_str()) != 0) {
    error = "cannot keep the old " + kind + " as " + backup + ": " + reason();
    ::unlink(linkPath.c_str());
    return false;
  }
  return true;
}

// Each backup one number up, the oldest pushed out, so that the newest
// number is free. Only the backups before the first free number move: a
// kill between two renames leaves a gap there, which the next rotation
// closes without losing a backup.
bool rotateBackups(const std::string& path, std::size_t backups, std::string& error) {
  std::size_t free = 0;
  struct stat info {};
  while (free + 1 < backups && ::lstat(FileReplacer::backupName(path, free).c_str(), &info) == 0) ++free;
  for (std::size_t k = free; k > 0; --k) {
    const std::string from = FileReplacer::backupName(path, k - 1);
    const std::string to = FileReplacer::backupName(path, k);
    if (::rename(from.c_str(), to.c_str()) != 0 && errno != ENOENT) {
      error = "cannot move the backup " + from + " to " + to + ": " + reason();
      return false;
    }
  }
  return true;
}

// Whether `path` is still the file a version was made from: the same
// one, or still none.
bool stillAsRead(const std::string& path, const std::optional<FileIdentity>& read) {
  if (!read) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) != 0 && errno == ENOENT;
  }
  const std::optional<FileIdentity> now = FileIdentity::of(path);
  return now && *now == *read;
}

}  // namespace

std::string cannotRead(const std::string& path) {
  const std::string why = std::strerror(errno);
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    std::vector<char> target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    return path + " is a symbolic link to " +
           (length >= 0 ? std::string(target.data(), static_cast<std::size_t>(length)) : std::string("a file")) +
           ", which cannot be read (" + why + "); the link is left as it is";
  }
  return "cannot read " + path + ": " + why;
}

std::optional<FileIdentity> FileIdentity::of(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino, info.st_size, info.st_mtim};
}

bool FileIdentity::operator==(const FileIdentity& other) const {
  return device == other.device && inode == other.inode && size == other.size &&
         modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

FileReplacer::FileReplacer(std::size_t backups) : backups_(backups) {}

void FileReplacer::setBeforeRename(std::function<void(const std::string& path)> hook) {
  beforeRename() = std::move(hook);
}

std::string FileReplacer::backupName(const std::string& path, std::size_t k) {
  return path + ".bak" + (k == 0 ? std::string() : "." + std::to_string(k));
}

std::optional<FileReplacer::FileKey> FileReplacer::keyOf(const std::string& path) {
  struct stat dir {};
  if (::stat(directoryOf(path).c_str(), &dir) != 0) return std::nullopt;
  return FileKey{dir.st_dev, dir.st_ino, fileNameOf(path)};
}

bool FileReplacer::begin(const std::string& path, std::string_view kind, NewVersion& version,
                         std::string& error) {
  version.abandon();
  const std::string directory = directoryOf(path);
  std::optional<FileKey> key = keyOf(path);
  if (key && replaced_.count(*key)) {
    error = path + " was written once in this run already; it is not replaced again, so that its "
                   "backup stays the version it had before the run";
    return false;
  }
  std::string pattern = directory + "/." + fileNameOf(path) + ".fsys-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    error = "cannot write a new " + std::string(kind) + " in " + directory + ": " + reason();
    return false;
  }
  version.replacer_ = this;
  version.path_ = path;
  version.kind_ = kind;
  version.directory_ = directory;
  version.temporary_.assign(name.data());
  version.fd_ = fd;
  version.buffer_.clear();
  version.based_ = false;
  version.old_.reset();
  version.outdated_ = false;
  return true;
}

bool NewVersion::flush(std::string& error) {
  if (!writeAll(fd_, buffer_)) {
    error = "cannot write the new " + kind_ + " " + path_ + ": " + reason();
    return false;
  }
  buffer_.clear();
  return true;
}

bool NewVersion::write(std::string_view bytes, std::string& error) {
  buffer_.append(bytes);
  return buffer_.size() < kWriteChunk || flush(error);
}

void NewVersion::basedOn(std::optional<FileIdentity> old) {
  based_ = true;
  old_ = old;
}

void NewVersion::abandon() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  ::unlink(temporary_.c_str());
}

bool NewVersion::commit(std::optional<std::string>& backup, std::string& error) {
  backup.reset();
  outdated_ = false;
  if (!flush(error)) return false;
  // Once before the backups move, so that a change made while the version
  // was written leaves them as they were; and once more at the rename.
  auto outdated = [&] {
    if (!based_ || stillAsRead(path_, old_)) return false;
    outdated_ = true;
    error = path_ + " was changed by another program after fsys read it; the new " + kind_ + " was not put in its place";
    return true;
  };
  if (outdated()) {
    abandon();
    return false;
  }
  struct stat old {};
  const bool hadFile = ::stat(path_.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  // A link whose file is out of reach would be lost with no backup.
  struct stat named {};
  if (!hadFile && ::lstat(path_.c_str(), &named) == 0 && S_ISLNK(named.st_mode) &&
      ::stat(path_.c_str(), &old) != 0) {
    error = cannotRead(path_);
    abandon();
    return false;
  }
  if (!(hadFile ? takeOver(fd_, old) : takeNew(fd_, directory_))) {
    error = "cannot give the new " + kind_ + " " + path_ + " the " +
            (hadFile ? "owner and mode of the old one: " : "owner and mode of a new file: ") + reason();
    return false;
  }
  const int fd = fd_;
  fd_ = -1;
  if (::fsync(fd) != 0) {
    error = "cannot write the new " + kind_ + " " + path_ + ": " + reason();
    ::close(fd);
    ::unlink(temporary_.c_str());
    return false;
  }
  // A late write error shows at the close.
  if (::close(fd) != 0) {
    error = "cannot write the new " + kind_ + " " + path_ + ": " + reason();
    ::unlink(temporary_.c_str());
    return false;
  }
  const std::size_t backups = replacer_->backups();
  const std::optional<FileReplacer::FileKey> key = FileReplacer::keyOf(path_);
  if (hadFile && backups > 0) {
    const std::string newest = FileReplacer::backupName(path_, 0);
    // A run killed after it kept the old version, before the new one was
    // in place, left the newest backup a link to the file: it is kept
    // already, and a second rotation would push out an older backup. So
    // would one for a version this run made again after the file changed
    // under the last one: that backup is the run's own, and is replaced.
    struct stat kept {};
    const bool keptAlready = ::lstat(newest.c_str(), &kept) == 0 && kept.st_dev == old.st_dev &&
                             kept.st_ino == old.st_ino;
    const bool ownBackup = key && replacer_->backedUp_.count(*key);
    if (!keptAlready && ((!ownBackup && !rotateBackups(path_, backups, error)) ||
                         !keepBackup(directory_, path_, kind_, newest, error))) {
      ::unlink(temporary_.c_str());
      return false;
    }
    if (key) replacer_->backedUp_.insert(*key);
    backup = newest;
  }
  if (beforeRename()) beforeRename()(path_);
  if (outdated()) {
    backup.reset();
    ::unlink(temporary_.c_str());
    return false;
  }
  if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
    error = "cannot put the new " + kind_ + " in place of " + path_ + ": " + reason();
    ::unlink(temporary_.c_str());
    return false;
  }
  if (key) replacer_->replaced_.insert(*key);
  if (!syncDirectory(directory_)) {
    error = "the new " + kind_ + " " + path_ + " is in place, but " + directory_ + " could not be synced: " + reason();
    return false;
  }
  return true;
}

}  // namespace tarvick::fsys_tool
