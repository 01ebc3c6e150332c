#include "import/register_files.h"

#include <string>
#include <vector>

#include "config/text_reader.h"
#include "fsys/date_word.h"
#include "import/ahead_of_time.h"
#include "import/listing.h"
#include "import/listing_fields.h"
#include "import/register_file.h"

namespace tarvick {
namespace {

// Lines a batch holds at most: small enough that two batches take little
// memory, large enough that starting a thread for each costs nothing.
constexpr std::size_t kLinesPerBatch = 4096;

// The listed files of one area that the search found, or the start of an
// area: its listing read and looked up in its directory ahead of the
// filebase calls.
struct FoundBatch {
  struct Line {
    std::uint32_t nameOffset = 0;  // into names, NUL-terminated
    std::int32_t downloads = 0;
    FoundFile file;
  };
  std::size_t area = 0;
  bool startsArea = false;
  bool listingOpened = false;
  std::string names;
  std::vector<Line> lines;
};

// Reads the listings and searches the directories, area after area, one
// batch at a time (see AheadOfTime).
class FoundFiles {
 public:
  FoundFiles(const Settings& settings, const AreaList& areas, DirectorySearch& search)
      : settings_(settings), areas_(areas), search_(search), reader_(kListingLineCapacity) {}

  bool produce(FoundBatch& batch) {
    if (!inArea_) {
      if (next_ == areas_.size()) {
        search_.leaveDirectory();
        return false;
      }
      const AreaRecord& area = areas_[next_];
      batch.area = next_;
      batch.startsArea = true;
      batch.listingOpened = openListing(area, reader_, search_);
      if (!batch.listingOpened) {
        ++next_;
        return true;
      }
      search_.enterDirectory(localPath(area.downloadPath));
      // The next area's directory is listed and stat'ed while this area's
      // records go into the filebase: a wait on the disk beside one on SQLite.
      if (next_ + 1 < areas_.size() && !areas_[next_ + 1].downloadPath.empty())
        search_.prepareDirectory(localPath(areas_[next_ + 1].downloadPath));
      searchPrefix_ = area.downloadPath.size() + (area.downloadPath.back() == '\\' ? 0 : 1);
      inArea_ = true;
    }
    batch.area = next_;
    while (batch.lines.size() < kLinesPerBatch) {
      if (!reader_.readLine(line_)) {
        reader_.close();
        inArea_ = false;
        ++next_;
        break;
      }
      std::string name = listingFileName(line_, settings_);
      std::int32_t downloads = listingDownloadCount(line_, settings_);
      if (searchPrefix_ + name.size() > kMaxSearchPathLength) continue;
      std::optional<FoundFile> found = search_.find(name);
      if (!found) continue;
      batch.lines.push_back({static_cast<std::uint32_t>(batch.names.size()), downloads, *found});
      batch.names.append(name);
      batch.names.push_back('\0');
    }
    return true;
  }

 private:
  const Settings& settings_;
  const AreaList& areas_;
  DirectorySearch& search_;
  TextReader reader_;
  std::string line_;
  std::size_t next_ = 0;
  bool inArea_ = false;
  std::size_t searchPrefix_ = 0;
};

}  // namespace

bool registerFiles(const Settings& settings, const AreaList& areas, DirectorySearch& search,
                   FSYSHANDLE& handle, std::FILE* out) {
  std::fputs("\ncheck Areas ... ", out);
  if (FSYSOPEN(".\\", &handle, FSYS_OPEN_IMPORT) != 0) return false;

  // The listings and directories are read a batch ahead, on another thread;
  // the filebase calls stay here, in the order of the areas and their lines.
  FoundFiles files(settings, areas, search);
  AheadOfTime<FoundBatch, FoundFiles> ahead(files);
  FoundBatch batch;
  RegisteredFile file;
  while (ahead.next(batch)) {
    const AreaRecord& area = areas[batch.area];
    const auto pathIndex = static_cast<std::int32_t>(batch.area);
    const std::int32_t areaNumber = pathIndex + 1;
    if (batch.startsArea) {
      // Ignored on purpose, like the results of registerFile(): the import
      // goes on, and a failure to store shows when the filebase is closed.
      FSYSWRITEFILEPATH(handle, pathIndex, area.downloadPath.c_str());
      if (!batch.listingOpened) {
        std::fprintf(out, "\ncan`t open files.bbs  in area %s", area.name.c_str());
        continue;
      }
    }
    for (const FoundBatch::Line& line : batch.lines) {
      file.name.assign(batch.names.c_str() + line.nameOffset);
      file.area = areaNumber;
      file.pathIndex = pathIndex;
      file.dateWord = fsys::filebaseDateWord(line.file.dosDate);
      file.timeWord = line.file.dosTime;
      file.size = line.file.size;
      file.downloads = line.downloads;
      registerFile(handle, file);
    }
  }
  return true;
}

}  // namespace tarvick
