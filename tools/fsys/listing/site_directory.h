// A directory of web pages replaced as a whole. The new tree is built in a
// hidden directory beside the old one (.NAME.fsys-XXXXXX, on the same file
// system) and swapped in by one atomic rename, so that a web server serving
// NAME sees the old site or the new one, never a mixture or a half-written
// page. A page whose bytes did not change is the old file itself, hard-linked
// into the new tree: its inode, mode and times stay, so that rsync or a
// mirror has nothing to send for it. Every file written is synced before the
// swap, the parent directory after it, as the listings written in place are.
//
// A site fsys wrote carries a mark, .fsys-site, that names its pages. Only a
// directory with that mark, or an empty one, is ever replaced, and of the
// old tree only the pages the mark names are removed: a file someone else
// put there (a hand-made page, an upload still being written) is carried
// into the new tree, or left with the old one, and named.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tarvick::fsys_tool {

class SiteDirectory {
 public:
  // The mark's name, and its first line; each further line names a page.
  static constexpr const char* kMarkName = ".fsys-site";
  static constexpr const char* kMarkLine = "fsys site: the pages fsys wrote here";

  // Starts a new tree for `target`. A target that is a symbolic link is the
  // directory it names. An existing target must be empty or hold the mark
  // of a site fsys wrote, so that a directory of other files (a web
  // server's whole root, a sysop's own pages) is never swapped away. Of
  // the mark's names only those `ours` accepts count as pages, so that a
  // mark written by hand cannot make fsys remove other files. Null, and
  // `error` set, when the target cannot be replaced.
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
  // Writes the mark, puts the new tree in place of the old one and removes
  // the old one's pages. A file of the old tree that is no page of its
  // mark is moved into the new tree (carried()), or, where the new tree has
  // a page of that name, left in the old tree (left(), in leftIn()).
  bool commit(std::string& error);

  // The directory that was replaced (a link resolved).
  const std::string& path() const { return target_; }
  std::size_t written() const { return written_; }
  std::size_t kept() const { return kept_; }
  // What commit() found in the old tree that fsys did not write.
  const std::vector<std::string>& carried() const { return carried_; }
  const std::vector<std::string>& left() const { return left_; }
  const std::string& leftIn() const { return leftIn_; }

 private:
  SiteDirectory() = default;
  bool writeMark(std::string& error) const;
  bool clearOld(const std::string& old, std::string& error);

  std::string target_;
  std::string parent_;
  std::string building_;
  bool targetExists_ = false;
  bool committed_ = false;
  unsigned fileMode_ = 0644;
  std::size_t written_ = 0;
  std::size_t kept_ = 0;
  std::set<std::string> oldPages_;  // what the old tree's mark names
  std::vector<std::string> pages_;  // what this tree holds, in writing order
  std::vector<std::string> carried_;
  std::vector<std::string> left_;
  std::string leftIn_;
};

}  // namespace tarvick::fsys_tool
