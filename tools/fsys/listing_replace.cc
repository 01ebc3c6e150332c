/*
 * Puts new content under a file's name in one step, by a rename from a temporary file in the same
 * directory. The temporary file is written, given the old mode, synced and closed; then the old
 * file is kept as a backup; then comes the rename, and last the directory is synced. A failure
 * before the rename returns with the old file still under its name. Two small guard classes close
 * the descriptor and remove the temporary file on every way out.
 */
#include "listing_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "import/listing.h"

namespace tarvick::fsys_tool {
namespace {

// Reads errno, so it must be called before another call can change it.
std::string reason() { return std::strerror(errno); }

// A descriptor closed when it goes out of scope.
class Descriptor {
 public:
  // Takes over the descriptor. A negative one, from a failed open, is accepted and never closed,
  // so that callers can test get() afterwards.
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same number twice, and by then it might belong to another file.
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Closes now, so that a failing close (a late write error) is seen.
  bool close() {
    int fd = fd_;
    // Given up before the close, so that the destructor does not close it again, even when this
    // close fails.
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

// A temporary file removed unless kept.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
  ~TemporaryFile() {
    if (!kept_) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  const std::string& path() const { return path_; }
  // To be called once the rename has moved the file away from this path.
  void keep() { kept_ = true; }

 private:
  std::string path_;
  bool kept_ = false;
};

// A write may take only part of the bytes: if the first takes 6 of 10, the next asks for the
// remaining 4. An interrupted call is tried again. Empty content succeeds without any write.
bool writeAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A return of 0 sets no errno, so one is given here for reason() to report.
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// A new hidden file in `directory`, open for writing.
int createTemporary(const std::string& directory, const std::string& stem, std::string& path) {
  // In the target's own directory, because a rename cannot cross file systems.
  std::string pattern = directory + "/." + stem + ".fsys-XXXXXX";
  // mkostemp() writes the final name over the X's, so it needs a buffer it may change, ending in a
  // null byte.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) path.assign(name.data());
  return fd;
}

// Syncing a file does not cover its name. The directory must be synced too, for a rename to last
// through a crash.
bool syncDirectory(const std::string& directory) {
  Descriptor fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return fd.get() >= 0 && ::fsync(fd.get()) == 0;
}

// The old listing kept as `backup`, atomically replacing an older backup:
// hard-linked under a temporary name and renamed, or, where the file
// system has no hard links, copied and synced first.
bool keepBackup(const std::string& directory, const std::string& stem, const std::string& listing,
                const std::string& backup, std::string& error) {
  // The process id keeps two processes from using the same name. A file left under it is removed
  // first, since link() fails when the name exists.
  std::string linkPath = directory + "/." + stem + ".bak.fsys-" + std::to_string(::getpid());
  ::unlink(linkPath.c_str());
  // The link gives the old file a second name, so the listing's own name is never absent while the
  // backup is made.
  if (::link(listing.c_str(), linkPath.c_str()) != 0) {
    std::error_code failed;
    std::filesystem::copy_file(listing, linkPath, failed);
    Descriptor copy(failed ? -1 : ::open(linkPath.c_str(), O_RDONLY | O_CLOEXEC));
    // copy_file() reports through `failed`, the other two through errno, so the message picks its
    // reason accordingly.
    if (failed || copy.get() < 0 || ::fsync(copy.get()) != 0) {
      error = "cannot keep the old listing as " + backup + ": " +
              (failed ? failed.message() : reason());
      ::unlink(linkPath.c_str());
      return false;
    }
  }
  if (::rename(linkPath.c_str(), backup.c_str()) != 0) {
    error = "cannot keep the old listing as " + backup + ": " + reason();
    ::unlink(linkPath.c_str());
    return false;
  }
  return true;
}

}  // namespace

bool replaceListing(const std::string& directory, const std::string& content,
                    ReplacedListing& replaced, std::string& error) {
  return replaceDirectoryFile(directory, "FILES.BBS", content, replaced, error);
}

bool replaceDirectoryFile(const std::string& directory, std::string_view name, const std::string& content,
                          ReplacedListing& replaced, std::string& error) {
  std::optional<std::string> existing = findInAnyCase(directory, name);
  // An existing file keeps its spelling: "files.bbs" is replaced as "files.bbs", with
  // "files.bbs.bak" as its backup. Otherwise the name is added to the directory, with a slash only
  // where one is needed.
  const std::string listing =
      existing ? *existing
               : directory + (directory.empty() || directory.back() != '/' ? "/" : "") + std::string(name);
  const std::string stem = std::filesystem::path(listing).filename().string();
  replaced = {listing, std::nullopt};

  struct stat old {};
  const bool hadListing = existing && ::stat(listing.c_str(), &old) == 0;
  std::string temporaryPath;
  Descriptor fd(createTemporary(directory, stem, temporaryPath));
  if (fd.get() < 0) {
    error = "cannot write a new listing in " + directory + ": " + reason();
    return false;
  }
  TemporaryFile temporary(temporaryPath);
  // The order matters: the mode and the bytes are complete and synced before the rename can show
  // the file under the listing's name. The first failing step stops the chain, so its errno is the
  // one reported.
  if (!writeAll(fd.get(), content) ||
      (hadListing && ::fchmod(fd.get(), old.st_mode & 07777) != 0) || ::fsync(fd.get()) != 0 ||
      !fd.close()) {
    error = "cannot write the new listing " + listing + ": " + reason();
    return false;
  }
  // Must come before the rename, while the listing's name still leads to the old file.
  if (hadListing) {
    const std::string backup = listing + ".bak";
    if (!keepBackup(directory, stem, listing, backup, error)) return false;
    replaced.backup = backup;
  }
  if (::rename(temporary.path().c_str(), listing.c_str()) != 0) {
    error = "cannot put the new listing in place of " + listing + ": " + reason();
    return false;
  }
  temporary.keep();
  if (!syncDirectory(directory)) {
    error = "the new listing " + listing + " is in place, but " + directory +
            " could not be synced: " + reason();
    return false;
  }
  return true;
}

}  // namespace tarvick::fsys_tool
