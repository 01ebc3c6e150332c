#include "board/listing.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

#include "board/name_match.h"
#include "board/settings.h"

namespace tarvick {

std::string localPath(std::string_view boardPath) {
  // Only the separator changes; a drive letter stays as written, so
  // "D:\FILES" becomes the relative path "D:/FILES".
  std::string path(boardPath);
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

std::optional<std::string> findListing(const std::string& directory) { return findInAnyCase(directory, "FILES.BBS"); }

std::optional<std::string> findInAnyCase(const std::string& directory, std::string_view wanted) {
  if (directory.empty() || directory.find('\0') != std::string::npos) return std::nullopt;
  std::string prefix = directory;
  if (prefix.back() != '/') prefix.push_back('/');
  // The upper-case spelling comes first in byte order among all spellings,
  // so when it is a regular file no other can win.
  std::string exact = prefix + std::string(wanted);
  struct stat info {};
  if (::stat(exact.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return exact;

  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return std::nullopt;
  std::vector<std::string> spellings;
  while (const struct dirent* item = ::readdir(dir)) {
    std::string_view name(item->d_name);
    if (name.size() == wanted.size() && name != wanted && asciiLowerCopy(name) == asciiLowerCopy(wanted)) {
      spellings.emplace_back(name);
    }
  }
  ::closedir(dir);
  // Byte order, so that the choice does not depend on the order readdir
  // happens to give.
  std::sort(spellings.begin(), spellings.end());
  for (const std::string& name : spellings) {
    std::string path = prefix + name;
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return path;
  }
  return std::nullopt;
}

std::string listingPathText(const std::string& downloadPath) {
  std::string path = downloadPath;
  if (path.empty() || path.back() != '\\') path.push_back('\\');
  path += "FILES.BBS";
  return path;
}

namespace {

// Whether the area's listing path can be meant at all.
bool listingPossible(const AreaRecord& area) {
  // Without a download path there is no directory to look in; the root
  // directory that "\FILES.BBS" would name is never meant.
  if (area.downloadPath.empty()) return false;
  return listingPathText(area.downloadPath).size() <= kMaxPathLength;
}

}  // namespace

bool openListing(const AreaRecord& area, TextReader& reader) {
  if (!listingPossible(area)) return false;
  std::optional<std::string> listing = findListing(localPath(area.downloadPath));
  return listing && reader.open(*listing);
}

bool openListing(const AreaRecord& area, TextReader& reader, DirectorySearch& search) {
  if (!listingPossible(area)) return false;
  std::optional<std::string> listing = search.listingOf(localPath(area.downloadPath));
  return listing && reader.open(*listing);
}

}  // namespace tarvick
