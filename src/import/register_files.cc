#include "import/register_files.h"

#include <algorithm>
#include <string>
#include <vector>

#include "board/listing.h"
#include "board/listing_fields.h"
#include "board/text_reader.h"
#include "fsys/date_word.h"
#include "fsys/register_file.h"
#include "import/ahead_of_time.h"

namespace tarvick {
namespace {

// Found files a batch holds at most: few enough that two batches take
// little memory, many enough that the hand-overs between the threads are
// few even when the machine is busy and each one waits for a time slice.
constexpr std::size_t kLinesPerBatch = 16384;
constexpr std::size_t kFirstBatchLines = 1024;

// Listed files that the search found, with the areas they belong to: the
// listings read and looked up in their directories ahead of the filebase
// calls. A batch holds the files of one area or of several, and an area's
// files may go on in the next batch.
struct FoundBatch {
  struct Line {
    std::uint32_t nameOffset = 0;  // into names, NUL-terminated
    std::int32_t downloads = 0;
    FoundFile file;
  };
  // The lines of one area, up to endLine from where the segment before ended.
  struct Segment {
    std::size_t area = 0;
    bool startsArea = false;  // the area's path is to be written
    bool listingOpened = true;
    std::size_t endLine = 0;
  };
  // Empties the batch for the next one, keeping its memory.
  void clear() {
    segments.clear();
    names.clear();
    lines.clear();
  }

  std::vector<Segment> segments;
  std::string names;
  std::vector<Line> lines;
};

// Reads the listings and searches the directories, area after area, one
// batch at a time (see AheadOfTime).
class FoundFiles {
 public:
  FoundFiles(const Settings& settings, const AreaList& areas, DirectorySearch& search, RepeatedNames* repeated,
             const AreaLayouts* layouts)
      : settings_(settings), areas_(areas), layouts_(layouts), search_(search),
        repeated_(anyContinuationColumn(settings, layouts) ? repeated : nullptr), reader_(kListingLineCapacity) {}

  bool produce(FoundBatch& batch) {
    // The first batches are small, so that the filebase calls start soon;
    // later ones are large, so that the hand-overs are few.
    limit_ = std::min(limit_ * 2, kLinesPerBatch);
    while (batch.lines.size() < limit_) {
      if (!inArea_) {
        if (next_ == areas_.size()) break;
        if (!startArea(batch)) continue;
      } else if (batch.segments.empty()) {
        batch.segments.push_back({next_, false, true, 0});
      }
      readLines(batch);
      batch.segments.back().endLine = batch.lines.size();
    }
    // The last area is looked up: its directory's memory goes back.
    if (!inArea_ && next_ == areas_.size()) search_.leaveDirectory();
    return !batch.segments.empty();
  }

 private:
  // Opens the next area's listing and enters its directory; false when it
  // has no listing, which its segment says.
  bool startArea(FoundBatch& batch) {
    const AreaRecord& area = areas_[next_];
    bool opened = openListing(area, reader_, search_);
    batch.segments.push_back({next_, true, opened, batch.lines.size()});
    if (!opened) {
      ++next_;
      return false;
    }
    search_.enterDirectory(localPath(area.downloadPath));
    // The next areas' directories are listed and stat'ed while this area's
    // records go into the filebase: waits on the disk beside the work of
    // SQLite. As many are named as the search has room for.
    prepared_ = std::max(prepared_, next_ + 1);
    while (prepared_ < areas_.size()) {
      const std::string& path = areas_[prepared_++].downloadPath;
      if (!path.empty() && !search_.prepareDirectory(localPath(path))) break;
    }
    inArea_ = true;
    return true;
  }

  // Looks the area's lines up until the batch is full or the listing ends.
  void readLines(FoundBatch& batch) {
    const Settings& layout = layoutOf(settings_, layouts_, next_);
    const bool repeats = repeated_ != nullptr && layout.descriptionContinuationColumn > 0;
    while (batch.lines.size() < limit_) {
      if (!reader_.readLine(line_)) {
        reader_.close();
        inArea_ = false;
        ++next_;
        return;
      }
      std::string name = listingFileName(line_, layout);
      std::int32_t downloads = listingDownloadCount(line_, layout);
      if (!searchPathFits(areas_[next_].downloadPath, name.size())) continue;
      std::optional<FoundFile> found = search_.find(name);
      if (!found) continue;
      if (repeats && search_.foundBefore()) repeated_->add(next_, name);
      batch.lines.push_back({static_cast<std::uint32_t>(batch.names.size()), downloads, *found});
      batch.names.append(name);
      batch.names.push_back('\0');
    }
  }

  const Settings& settings_;
  const AreaList& areas_;
  const AreaLayouts* layouts_;  // null or empty: every area in settings_'s columns
  DirectorySearch& search_;
  RepeatedNames* repeated_;  // only with FDESCCONT (in some area): the pass joins lines only then
  TextReader reader_;
  std::string line_;
  std::size_t next_ = 0;
  std::size_t prepared_ = 0;  // the areas before it have had their directories prepared
  bool inArea_ = false;
  std::size_t limit_ = kFirstBatchLines / 2;
};

}  // namespace

bool registerFiles(const Settings& settings, const AreaList& areas, DirectorySearch& search,
                   FSYSHANDLE& handle, std::FILE* out, RepeatedNames* repeated, const AreaLayouts* layouts) {
  std::fputs("\ncheck Areas ... ", out);
  search.reportDates(settings.fileDateSource);
  // The listings and directories are read a batch ahead, on another thread;
  // the filebase calls stay here, in the order of the areas and their lines.
  // The first batch is made while the filebase opens.
  FoundFiles files(settings, areas, search, repeated, layouts);
  AheadOfTime<FoundBatch, FoundFiles> ahead(files);
  if (FSYSOPEN(".\\", &handle, FSYS_OPEN_IMPORT) != 0) return false;
  FoundBatch batch;
  RegisteredFile file;
  while (ahead.next(batch)) {
    std::size_t begin = 0;
    for (const FoundBatch::Segment& segment : batch.segments) {
      const AreaRecord& area = areas[segment.area];
      const auto pathIndex = static_cast<std::int32_t>(segment.area);
      if (segment.startsArea) {
        // Ignored on purpose, like the results of registerFile(): the import
        // goes on, and a failure to store shows when the filebase is closed.
        FSYSWRITEFILEPATH(handle, pathIndex, area.downloadPath.c_str());
        if (!segment.listingOpened) std::fprintf(out, "\ncan`t open files.bbs  in area %s", area.name.c_str());
      }
      for (std::size_t i = begin; i < segment.endLine; ++i) {
        const FoundBatch::Line& line = batch.lines[i];
        file.name.assign(batch.names.c_str() + line.nameOffset);
        file.area = pathIndex + 1;
        file.pathIndex = pathIndex;
        file.dateWord = fsys::filebaseDateWord(line.file.dosDate);
        file.timeWord = line.file.dosTime;
        file.size = line.file.size;
        file.downloads = line.downloads;
        registerFile(handle, file);
      }
      begin = segment.endLine;
    }
  }
  return true;
}

}  // namespace tarvick
