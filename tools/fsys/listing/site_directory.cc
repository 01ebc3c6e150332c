#include "listing/site_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <vector>

#include "file_io.h"

namespace tarvick::fsys_tool {
namespace {

std::string reason() { return std::strerror(errno); }

// A descriptor that is closed when it goes out of scope, unless it was
// closed before (to see a late write error).
struct OpenFile {
  int fd = -1;
  explicit OpenFile(int descriptor) : fd(descriptor) {}
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  bool closeNow() {
    const int closing = fd;
    fd = -1;
    return ::close(closing) == 0;
  }
};

unsigned currentUmask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// Whether `path` is a regular file holding exactly `bytes`; `old` is its
// status whenever it is a regular file.
bool holdsBytes(const std::string& path, std::string_view bytes, struct stat& old, bool& exists) {
  exists = false;
  OpenFile file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (file.fd < 0 || ::fstat(file.fd, &old) != 0 || !S_ISREG(old.st_mode)) return false;
  exists = true;
  if (static_cast<std::uint64_t>(old.st_size) != bytes.size()) return false;
  std::vector<char> buffer(std::size_t{64} * 1024);
  std::size_t at = 0;
  for (;;) {
    const ssize_t n = ::read(file.fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return at == bytes.size();
    const auto got = static_cast<std::size_t>(n);
    if (at + got > bytes.size() || std::memcmp(buffer.data(), bytes.data() + at, got) != 0) return false;
    at += got;
  }
}

bool syncPath(const std::string& directory) {
  OpenFile fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return fd.fd >= 0 && ::fsync(fd.fd) == 0;
}

// The names of a directory; false when it cannot be read.
bool namesIn(const std::string& directory, std::vector<std::string>& names) {
  DIR* dir = ::opendir(directory.c_str());
  if (!dir) return false;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    names.push_back(name);
  }
  ::closedir(dir);
  return true;
}

// The first of `names` in byte order, so that the message names the same
// file every time.
std::string firstName(const std::vector<std::string>& names) {
  std::string first = names.front();
  for (const std::string& name : names)
    if (name < first) first = name;
  return first;
}

// The pages an earlier site's mark names, those `ours` accepts; false when
// `path` is no regular file that begins with the mark's line.
bool readMark(const std::string& path, const std::function<bool(std::string_view)>& ours,
              std::set<std::string>& pages) {
  OpenFile file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (file.fd < 0 || ::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(file.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  std::size_t at = 0;
  bool first = true;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (first) {
      if (line != SiteDirectory::kMarkLine) return false;
      first = false;
    } else if (line.find('/') == std::string::npos && line != "." && line != ".." && ours(line)) {
      pages.insert(line);
    }
  }
  return !first;
}

}  // namespace

std::unique_ptr<SiteDirectory> SiteDirectory::create(const std::string& target,
                                                     const std::function<bool(std::string_view)>& ours,
                                                     std::string& error) {
  namespace fs = std::filesystem;
  std::unique_ptr<SiteDirectory> site(new SiteDirectory);
  const unsigned mask = currentUmask();
  site->fileMode_ = 0666 & ~mask;
  unsigned directoryMode = 0777 & ~mask;

  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0) {
    // A link is followed: the directory it names gets the new site, and
    // the link stays as it is.
    char resolved[PATH_MAX];
    if (!::realpath(target.c_str(), resolved) || ::stat(resolved, &st) != 0) {
      error = target + ": " + reason();
      return nullptr;
    }
    site->target_ = resolved;
    if (!S_ISDIR(st.st_mode)) {
      error = target + " is not a directory (a single page goes to a name ending in .html)";
      return nullptr;
    }
    std::vector<std::string> names;
    if (!namesIn(site->target_, names)) {
      error = target + ": " + reason();
      return nullptr;
    }
    if (!names.empty()) {
      const std::string mark = site->target_ + "/" + kMarkName;
      if (!readMark(mark, ours, site->oldPages_)) {
        error = target + " holds " + firstName(names) +
                " and is no site fsys wrote (it has no " + kMarkName +
                "); the site goes into a new or empty directory, or one that holds a site fsys "
                "wrote (one written before fsys marked its sites is removed once by hand)";
        return nullptr;
      }
    }
    site->targetExists_ = true;
    directoryMode = st.st_mode & 07777;
  } else if (errno == ENOENT) {
    site->target_ = fs::absolute(fs::path(target)).lexically_normal().string();
    while (site->target_.size() > 1 && site->target_.back() == '/') site->target_.pop_back();
  } else {
    error = target + ": " + reason();
    return nullptr;
  }

  const fs::path full(site->target_);
  const std::string base = full.filename().string();
  if (base.empty() || base == "." || base == "..") {
    error = target + ": no directory name to write a site under";
    return nullptr;
  }
  site->parent_ = full.parent_path().string();
  std::string pattern = site->parent_ + "/." + base + ".fsys-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!::mkdtemp(name.data())) {
    error = "cannot make the new site beside " + site->target_ + ": " + reason();
    return nullptr;
  }
  site->building_.assign(name.begin(), name.end() - 1);  // without the NUL
  // mkdtemp keeps others out; the site is for a web server to read.
  if (::chmod(site->building_.c_str(), directoryMode) != 0) {
    error = "cannot make the new site beside " + site->target_ + ": " + reason();
    return nullptr;
  }
  return site;
}

SiteDirectory::~SiteDirectory() {
  if (!committed_ && !building_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(building_, ignored);
  }
}

bool SiteDirectory::write(const std::string& name, std::string_view bytes, std::string& error) {
  const std::string path = building_ + "/" + name;
  const std::string oldPath = target_ + "/" + name;
  struct stat old {};
  bool oldExists = false;
  const bool same = targetExists_ && holdsBytes(oldPath, bytes, old, oldExists);
  if (same && ::link(oldPath.c_str(), path.c_str()) == 0) {
    ++kept_;
    pages_.push_back(name);
    return true;
  }
  // A changed page keeps the mode of the one it replaces; a page that did
  // not change, where no hard link can be made, keeps its times as well,
  // so that rsync still sees it unchanged.
  OpenFile file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  const unsigned mode = oldExists ? old.st_mode & 07777 : fileMode_;
  const timespec times[2] = {old.st_atim, old.st_mtim};
  if (file.fd < 0 || !writeAll(file.fd, bytes) || ::fchmod(file.fd, mode) != 0 ||
      (same && ::futimens(file.fd, times) != 0) || ::fsync(file.fd) != 0 || !file.closeNow()) {
    error = "cannot write " + path + ": " + reason();
    return false;
  }
  ++(same ? kept_ : written_);
  pages_.push_back(name);
  return true;
}

int SiteDirectory::scratchFile(std::string& error) const {
  int fd = unnamedFile(building_);
  if (fd < 0) error = "cannot make a scratch file in " + building_ + ": " + reason();
  return fd;
}

bool SiteDirectory::writeMark(std::string& error) const {
  std::string text = std::string(kMarkLine) + "\n";
  for (const std::string& page : pages_) text += page + "\n";
  const std::string path = building_ + "/" + kMarkName;
  OpenFile file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (file.fd < 0 || !writeAll(file.fd, text) || ::fchmod(file.fd, fileMode_) != 0 || ::fsync(file.fd) != 0 ||
      !file.closeNow()) {
    error = "cannot write " + path + ": " + reason();
    return false;
  }
  return true;
}

// Removes from the old tree the pages its mark names and the mark; moves
// every other file into the new tree where the name is free there, and
// keeps the old tree for what is left.
bool SiteDirectory::clearOld(const std::string& old, std::string& error) {
  std::vector<std::string> names;
  if (!namesIn(old, names)) {
    error = "the new site " + target_ + " is in place, but the old one is left in " + old + ": " + reason();
    return false;
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string path = old + "/" + name;
    struct stat st {};
    const bool page = (name == kMarkName || oldPages_.count(name) != 0) && ::lstat(path.c_str(), &st) == 0 &&
                      S_ISREG(st.st_mode);
    if (page) {
      if (::unlink(path.c_str()) != 0) {
        error = "the new site " + target_ + " is in place, but the old one is left in " + old + ": " + reason();
        return false;
      }
    } else if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, (target_ + "/" + name).c_str(), RENAME_NOREPLACE) ==
               0) {
      carried_.push_back(name);
    } else {
      left_.push_back(name);
    }
  }
  if (!left_.empty()) {
    leftIn_ = old;
    return true;
  }
  if (::rmdir(old.c_str()) != 0) {
    error = "the new site " + target_ + " is in place, but the old one is left in " + old + ": " + reason();
    return false;
  }
  return true;
}

bool SiteDirectory::commit(std::string& error) {
  if (!writeMark(error)) return false;
  if (!syncPath(building_)) {
    error = "cannot sync " + building_ + ": " + reason();
    return false;
  }
  std::string old;
  if (!targetExists_) {
    if (::rename(building_.c_str(), target_.c_str()) != 0) {
      error = "cannot put the new site in place of " + target_ + ": " + reason();
      return false;
    }
  } else if (::renameat2(AT_FDCWD, building_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) == 0) {
    old = building_;
  } else if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) {
    // A file system that cannot swap two names: the old site is moved
    // aside and the new one renamed in its place, which leaves the name
    // empty between the two renames.
    const std::string aside = building_ + ".old";
    if (::rename(target_.c_str(), aside.c_str()) != 0) {
      error = "cannot move the old site " + target_ + " aside: " + reason();
      return false;
    }
    if (::rename(building_.c_str(), target_.c_str()) != 0) {
      error = "cannot put the new site in place of " + target_ + ": " + reason();
      ::rename(aside.c_str(), target_.c_str());
      return false;
    }
    old = aside;
  } else {
    error = "cannot put the new site in place of " + target_ + ": " + reason();
    return false;
  }
  committed_ = true;
  if (!syncPath(parent_)) {
    error = "the new site " + target_ + " is in place, but " + parent_ + " could not be synced: " + reason();
    return false;
  }
  if (!old.empty() && !clearOld(old, error)) return false;
  // What was carried across lands in the new tree after it was synced.
  if (!carried_.empty() && !syncPath(target_)) {
    error = "the new site " + target_ + " is in place, but it could not be synced: " + reason();
    return false;
  }
  return true;
}

}  // namespace tarvick::fsys_tool
