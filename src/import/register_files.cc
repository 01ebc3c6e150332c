#include "import/register_files.h"

#include <iterator>
#include <string>

#include "config/text_reader.h"
#include "import/listing.h"
#include "import/listing_fields.h"

namespace tarvick {

std::uint16_t filebaseDateWord(std::uint16_t dosDate) {
  unsigned year = ((dosDate >> 9) + 80u) & 0x7Fu;
  return static_cast<std::uint16_t>((year << 9) | (dosDate & 0x1FFu));
}

bool registerFiles(const Settings& settings, const AreaList& areas, DirectorySearch& search,
                   FSYSHANDLE& handle, std::FILE* out) {
  std::fputs("\ncheck Areas ... ", out);
  if (FSYSOPEN(".\\", &handle, FSYS_OPEN_IMPORT) != 0) return false;

  TextReader reader(kListingLineCapacity);
  std::string line;
  std::int32_t pathIndex = 0;
  for (auto at = areas.begin(); at != areas.end(); ++at) {
    const AreaRecord& area = *at;
    FSYSWRITEFILEPATH(handle, pathIndex, area.downloadPath.c_str());
    std::int32_t areaNumber = pathIndex + 1;
    if (!openListing(area, reader)) {
      std::fprintf(out, "\ncan`t open files.bbs  in area %s", area.name.c_str());
      ++pathIndex;
      continue;
    }
    search.enterDirectory(localPath(area.downloadPath));
    // The next area's directory is listed and stat'ed while this area's
    // records go into the filebase: a wait on the disk beside one on SQLite.
    if (auto next = std::next(at); next != areas.end() && !next->downloadPath.empty())
      search.prepareDirectory(localPath(next->downloadPath));
    std::size_t searchPrefix = area.downloadPath.size() + (area.downloadPath.back() == '\\' ? 0 : 1);
    while (reader.readLine(line)) {
      std::string name = listingFileName(line, settings);
      std::int32_t downloads = listingDownloadCount(line, settings);
      if (searchPrefix + name.size() > kMaxSearchPathLength) continue;
      std::optional<FoundFile> found = search.find(name);
      if (!found) continue;
      // The date word with the time word behind it, as the search left them.
      std::uint16_t date[2] = {filebaseDateWord(found->dosDate), found->dosTime};
      FSYSSETINDEXRECORDOFFSET(handle, -1);
      FSYSSETFILENAME(handle, name.c_str());
      FSYSSETFILEAREA(handle, areaNumber);
      FSYSSETUPLOADER(handle, kUploader);
      FSYSSETFILEDATE(handle, date);
      FSYSSETFILESIZE(handle, found->size);
      FSYSSETTIMESDL(handle, downloads);
      FSYSSETDLABLE(handle, 1);
      FSYSSETLISTED(handle, 1);
      FSYSSETPATHINDEX(handle, pathIndex);
      FSYSSETFILERECORD(handle);
      FSYSSETINDEXFILENAME(handle, name.c_str());
      FSYSSETINDEXAREANUMBER(handle, areaNumber);
      FSYSSETINDEXENTRYDATE(handle, date);
      FSYSADDINDEXENTRIES(handle);
    }
    reader.close();
    ++pathIndex;
  }
  search.leaveDirectory();
  return true;
}

}  // namespace tarvick
