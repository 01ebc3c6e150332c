/*
 * Picks the files an area no longer keeps by age or by number, and leaves the removing to
 * removeRecords. One pass over the filebase gathers candidates by area, each area is sorted oldest
 * first, and the two limits are then applied to the sorted list. A real run finishes half-done
 * edits, then takes the writer before the reader, so that the choice is made on the filebase it
 * holds. A dry run takes no writer at all.
 */
#include "commands/prune_age.h"

#include <dirent.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <unordered_set>

#include "board/name_match.h"
#include "commands/board_edit.h"
#include "fsys/upkeep.h"
#include "listing/listing_new_files.h"

namespace tarvick::fsys_tool {
namespace {

// The names in a directory, folded to lower case: the files on disk, found
// in any case as the import finds them, with one read of the directory.
std::unordered_set<std::string> namesIn(const std::string& directory) {
  // An empty or unreadable directory gives an empty set, so no record of it becomes a candidate.
  std::unordered_set<std::string> names;
  if (DIR* dir = directory.empty() ? nullptr : ::opendir(directory.c_str())) {
    while (const struct dirent* item = ::readdir(dir)) names.insert(asciiLowerCopy(item->d_name));
    ::closedir(dir);
  }
  return names;
}

// Oldest first: by date, time and then id, as they were stored.
bool older(const fsys::FileRecord& a, const fsys::FileRecord& b) {
  // A missing field compares as 0; the id settles files of the same date and time.
  return std::make_tuple(a.dateWord.value_or(0), a.timeWord.value_or(0), a.id.value_or(0)) <
         std::make_tuple(b.dateWord.value_or(0), b.timeWord.value_or(0), b.id.value_or(0));
}

}  // namespace

int runPruneByAge(Invocation& invocation, const PruneByAge& options) {
  BoardConfig config;
  FilesBbsLayout layout;
  if (!loadBoard(invocation, config, layout)) return kFailed;
  std::optional<std::int64_t> only;
  // Without --area this stays empty, and forEachFile goes over the whole filebase.
  if (options.area && !(only = areaArgument(invocation, config, *options.area))) return kFailed;
  if (!options.dryRun && !finishHalfEdits(invocation, config, layout)) return kFailed;
  std::unique_ptr<fsys::UpkeepWriter> writer;
  if (!options.dryRun && !(writer = openUpkeepWriter(invocation))) return kFailed;
  std::unique_ptr<fsys::FilebaseReader> reader = openFilebase(invocation);
  if (!reader) return kFailed;

  const std::int64_t today = localDayNumber(std::time(nullptr));
  BoardEdit places(invocation, *reader, config, layout);
  std::map<std::int64_t, std::unordered_set<std::string>> onDisk;  // by area
  std::map<std::int64_t, std::vector<fsys::FileRecord>> candidates;
  if (!reader->forEachFile(
          only,
          [&](const fsys::FileRecord& f) {
            const std::int64_t area = f.area.value_or(0);
            auto disk = onDisk.find(area);
            // The directory is taken from the first record met in the area and read once for the
            // rest.
            if (disk == onDisk.end()) disk = onDisk.emplace(area, namesIn(places.directoryOf(f))).first;
            if (!disk->second.count(asciiLowerCopy(f.name.value_or("")))) return true;
            if (options.neverDownloaded && f.downloads.value_or(0) != 0) return true;
            // The count limit sees candidates only: with neverDownloaded, downloaded files take no
            // place among the newest N.
            candidates[area].push_back(f);
            return true;
          },
          fsys::FilebaseReader::Descriptions::kSkip))
    return readFailed(invocation, *reader);

  std::vector<fsys::FileRecord> removing;
  for (auto& [area, files] : candidates) {
    std::sort(files.begin(), files.end(), older);
    // Four candidates with maxFiles 2 give 2, so indexes 0 and 1, the oldest, go.
    const std::size_t beyond =
        options.maxFiles && files.size() > static_cast<std::size_t>(*options.maxFiles)
            ? files.size() - static_cast<std::size_t>(*options.maxFiles)
            : 0;
    for (std::size_t k = 0; k < files.size(); ++k) {
      const fsys::FileRecord& f = files[k];
      // A file without a date, or dated after today, is of no age: kept.
      const bool dated = isNewFile(f.dateWord, today, std::int64_t{1} << 40);
      const bool old = options.olderThan && dated && !isNewFile(f.dateWord, today, *options.olderThan);
      // A file past both limits is still pushed once.
      if (old || k < beyond) removing.push_back(f);
    }
  }
  // Back from area order to id order, for the removal and its report.
  std::sort(removing.begin(), removing.end(),
            [](const fsys::FileRecord& a, const fsys::FileRecord& b) { return a.id < b.id; });
  // The 3 is the number of old listings kept, the default of fsys remove too.
  RemovalSettings settings{options.keepFile, options.dryRun, 3, "fsys prune"};
  return removeRecords(invocation, config, layout, reader, writer.get(), removing, 0, settings);
}

}  // namespace tarvick::fsys_tool
