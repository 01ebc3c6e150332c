// fsys prune --older-than DAYS | --max-files N: the board's purge by age,
// each file taken off as fsys remove takes it (record, listing entry,
// file). Only files on disk are candidates: an entry whose file is gone
// is prune --missing's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "command.h"

namespace tarvick::fsys_tool {

struct PruneByAge {
  std::optional<std::int64_t> olderThan;  // days
  std::optional<std::int64_t> maxFiles;   // the newest N an area keeps
  bool neverDownloaded = false;           // only files with a count of 0
  bool keepFile = false;
  bool dryRun = false;
  std::optional<std::string> area;
};

int runPruneByAge(Invocation& invocation, const PruneByAge& options);

}  // namespace tarvick::fsys_tool
