// A directory of web pages replaced as a whole. The new tree is built in a
// hidden directory beside the old one (.NAME.fsys-XXXXXX, on the same file
// system) and swapped in by one atomic rename, so that a web server serving
// NAME sees the old site or the new one, never a mixture or a half-written
// page. A page whose bytes did not change is the old file itself, hard-linked
// into the new tree: its inode, mode and times stay, so that rsync or a
// mirror has nothing to send for it. Every file written is synced before the
// swap, the parent directory after it, as the listings written in place are.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tarvick::fsys_tool {

class SiteDirectory {
 public:
  // Starts a new tree for `target`. A target that is a symbolic link is the
  // directory it names. An existing target must be a directory that holds
  // nothing but names `ours` accepts, so that a directory of other files
  // (a web server's whole root) is never swapped away. Null, and `error`
  // set, when the target cannot be replaced.
  static std::unique_ptr<SiteDirectory> create(const std::string& target,
                                               const std::function<bool(std::string_view)>& ours,
                                               std::string& error);
  // Removes the new tree unless it was put in place.
  ~SiteDirectory();
  SiteDirectory(const SiteDirectory&) = delete;
  SiteDirectory& operator=(const SiteDirectory&) = delete;

  // A page of the new tree: the old file of that name when it holds these
  // bytes, else a new file with them (synced).
  bool write(const std::string& name, std::string_view bytes, std::string& error);
  // A scratch file in the new tree's file system, open for reading and
  // writing, that has no name and is gone once closed; -1 on failure.
  int scratchFile(std::string& error) const;
  // Puts the new tree in place of the old one and removes the old one.
  bool commit(std::string& error);

  // The directory that was replaced (a link resolved).
  const std::string& path() const { return target_; }
  std::size_t written() const { return written_; }
  std::size_t kept() const { return kept_; }

 private:
  SiteDirectory() = default;
  bool keepOld(const std::string& name, std::string_view bytes) const;

  std::string target_;
  std::string parent_;
  std::string building_;
  bool targetExists_ = false;
  bool committed_ = false;
  unsigned fileMode_ = 0644;
  std::size_t written_ = 0;
  std::size_t kept_ = 0;
};

}  // namespace tarvick::fsys_tool
