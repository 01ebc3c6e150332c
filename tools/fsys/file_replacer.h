// Replacing a file of a download directory (a FILES.BBS, a DESCRIPT.ION)
// so that a crash, a kill or a full disk never leaves it half-written or
// missing: the new version is written beside it under a hidden temporary
// name (the import never reads names that start with "."), synced, given
// the old one's owner, group and mode, and renamed over it; the directory
// is synced after. At every instant the file's name holds a whole file,
// the old version or the new one.
//
// The old version is kept as a numbered backup, newest first: NAME.bak,
// then NAME.bak.1, NAME.bak.2 ... up to the run's number of backups. One
// run replaces a file once at most, so a backup made by this run is never
// the one the next replacement pushes out.
//
// The board writes its files while fsys runs (an upload's line appended
// to FILES.BBS): a new version made from the file as it was read is put
// in place only while the file is still the one read, checked once more
// just before the rename, so that a line written in between is never
// lost. A version refused so is made again from the file as it is now.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>

namespace tarvick::fsys_tool {

class FileReplacer;

// Why `path`, which is there, cannot be read, with errno as the attempt
// to read it left it: a symbolic link says where it leads, and that it
// is left as it is.
std::string cannotRead(const std::string& path);

// A file as it was when read: the same file (device and inode) with the
// same size and modification time, to the nanosecond, is taken to hold
// the same bytes. (Not its change time: keeping the backup as a hard link
// changes that.)
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  struct timespec modified {};

  // The file `path` names, through a symbolic link; nothing when it
  // cannot be reached (errno says why).
  static std::optional<FileIdentity> of(const std::string& path);
  bool operator==(const FileIdentity& other) const;
};

// The new version of one file, written piece by piece. Abandoned (its
// temporary file removed) unless committed.
class NewVersion {
 public:
  NewVersion() = default;
  ~NewVersion() { abandon(); }
  NewVersion(const NewVersion&) = delete;
  NewVersion& operator=(const NewVersion&) = delete;

  bool started() const { return fd_ >= 0; }
  // The file as it was read to make this version (`old`), or that there
  // was none (nothing): commit() puts the version in place only while
  // the file is still that.
  void basedOn(std::optional<FileIdentity> old);
  // False with `error` (for people) when the bytes could not be written.
  bool write(std::string_view bytes, std::string& error);
  // Puts the new version in place of the file (see above). `backup` names
  // the old version's backup, none when there was no old version or no
  // backups are kept. False with `error` when it could not be done: the
  // file is then as it was (the backups may have moved up one number).
  bool commit(std::optional<std::string>& backup, std::string& error);
  // After a commit() that failed: whether the file had changed since it
  // was read, so that a version made anew from it may be tried.
  bool outdated() const { return outdated_; }
  void abandon();

 private:
  friend class FileReplacer;
  bool flush(std::string& error);

  FileReplacer* replacer_ = nullptr;
  std::string path_;
  std::string kind_;
  std::string directory_;
  std::string temporary_;
  std::string buffer_;
  int fd_ = -1;
  bool based_ = false;
  std::optional<FileIdentity> old_;
  bool outdated_ = false;
};

class FileReplacer {
 public:
  // `backups`: how many old versions to keep (0: none).
  explicit FileReplacer(std::size_t backups);

  // Starts a new version of `path` (a local path; its directory must
  // exist); `kind` names the file for the messages ("listing"). False with
  // `error` when this run replaced the file already or no temporary file
  // can be made beside it.
  bool begin(const std::string& path, std::string_view kind, NewVersion& version,
             std::string& error);

  // The name of the kth backup of `path` (0: the newest).
  static std::string backupName(const std::string& path, std::size_t k);
  std::size_t backups() const { return backups_; }

  // The seam of the tests of a race with another writer: called with the
  // file's path when its new version and backup are ready, just before
  // the last check and the rename. Empty: none.
  static void setBeforeRename(std::function<void(const std::string& path)> hook);

 private:
  friend class NewVersion;
  using FileKey = std::tuple<dev_t, ino_t, std::string>;  // directory and name
  static std::optional<FileKey> keyOf(const std::string& path);

  std::size_t backups_;
  std::set<FileKey> replaced_;
  // Files whose newest backup this run made for a version that was then
  // refused: a version made anew replaces that backup instead of pushing
  // the older ones on.
  std::set<FileKey> backedUp_;
};

}  // namespace tarvick::fsys_tool
