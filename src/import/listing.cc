#include "import/listing.h"

#include "config/settings.h"
#include "import/directory_search.h"

namespace tarvick {

std::string listingPathText(const std::string& downloadPath) {
  std::string path = downloadPath;
  if (path.empty() || path.back() != '\\') path.push_back('\\');
  path += "FILES.BBS";
  return path;
}

bool openListing(const AreaRecord& area, TextReader& reader) {
  // Without a download path there is no directory to look in; the root
  // directory that "\FILES.BBS" would name is never meant.
  if (area.downloadPath.empty()) return false;
  if (listingPathText(area.downloadPath).size() > kMaxPathLength) return false;
  std::optional<std::string> listing = findListing(localPath(area.downloadPath));
  return listing && reader.open(*listing);
}

}  // namespace tarvick
