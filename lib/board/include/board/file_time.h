// A file's time as the DOS date and time words that the board's directory
// search reported for it, and which of the file's times that is.
#pragma once

#include <cstdint>
#include <ctime>

#include <sys/stat.h>

#include "board/settings.h"

namespace tarvick {

// Local time, years before 1980 as 1980-01-01 00:00:00, years after 2107 as
// 2107-12-31 23:59:58.
void dosDateTime(std::time_t time, std::uint16_t& dosDate, std::uint16_t& dosTime);

// The time a file's record is dated by, in seconds since the epoch: its
// birth time for `created` (its last write where the file system keeps no
// birth time, as the nearest stand-in), its last write for `modified`.
// `info` needs STATX_MTIME and STATX_BTIME asked for. Everything that
// registers a file dates it with this, so that an import and the tool
// agree.
inline std::int64_t recordedSeconds(const struct statx& info, FileDateSource source) {
  if (source == FileDateSource::created && (info.stx_mask & STATX_BTIME) != 0) return info.stx_btime.tv_sec;
  return info.stx_mtime.tv_sec;
}

}  // namespace tarvick
