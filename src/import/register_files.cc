#include "import/register_files.h"

#include <string>
#include <utility>

#include "config/text_reader.h"
#include "fsys/date_word.h"
#include "import/listing.h"
#include "import/listing_fields.h"
#include "import/register_file.h"

namespace tarvick {

bool registerFiles(const Settings& settings, const AreaList& areas, DirectorySearch& search,
                   FSYSHANDLE& handle, std::FILE* out) {
  std::fputs("\ncheck Areas ... ", out);
  if (FSYSOPEN(".\\", &handle, FSYS_OPEN_IMPORT) != 0) return false;

  TextReader reader(kListingLineCapacity);
  std::string line;
  std::int32_t pathIndex = 0;
  for (const AreaRecord& area : areas) {
    // Ignored on purpose, like the results of registerFile(): the import
    // goes on, and a failure to store shows when the filebase is closed.
    FSYSWRITEFILEPATH(handle, pathIndex, area.downloadPath.c_str());
    std::int32_t areaNumber = pathIndex + 1;
    if (!openListing(area, reader)) {
      std::fprintf(out, "\ncan`t open files.bbs  in area %s", area.name.c_str());
      ++pathIndex;
      continue;
    }
    search.enterDirectory(localPath(area.downloadPath));
    while (reader.readLine(line)) {
      std::string name = listingFileName(line, settings);
      std::int32_t downloads = listingDownloadCount(line, settings);
      if (!searchPathFits(area.downloadPath, name.size())) continue;
      std::optional<FoundFile> found = search.find(name);
      if (!found) continue;
      RegisteredFile file;
      file.name = std::move(name);
      file.area = areaNumber;
      file.pathIndex = pathIndex;
      file.dateWord = fsys::filebaseDateWord(found->dosDate);
      file.timeWord = found->dosTime;
      file.size = found->size;
      file.downloads = downloads;
      registerFile(handle, file);
    }
    reader.close();
    ++pathIndex;
  }
  search.leaveDirectory();
  return true;
}

}  // namespace tarvick
