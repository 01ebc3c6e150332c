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
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>

namespace tarvick::fsys_tool {

class FileReplacer;

// The new version of one file, written piece by piece. Abandoned (its
// temporary file removed) unless committed.
class NewVersion {
 public:
  NewVersion() = default;
  ~NewVersion() { abandon(); }
  NewVersion(const NewVersion&) = delete;
  NewVersion& operator=(const NewVersion&) = delete;

  bool started() const { return fd_ >= 0; }
  // False with `error` (for people) when the bytes could not be written.
  bool write(std::string_view bytes, std::string& error);
  // Puts the new version in place of the file (see above). `backup` names
  // the old version's backup, none when there was no old version or no
  // backups are kept. False with `error` when it could not be done: the
  // file is then as it was (the backups may have moved up one number).
  bool commit(std::optional<std::string>& backup, std::string& error);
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

 private:
  friend class NewVersion;
  using FileKey = std::tuple<dev_t, ino_t, std::string>;  // directory and name
  static std::optional<FileKey> keyOf(const std::string& path);

  std::size_t backups_;
  std::set<FileKey> replaced_;
};

}  // namespace tarvick::fsys_tool
