// The one record of a run's inputs: the two configuration paths and the
// listing columns of the parameter file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarvick {

// Capacities of the original's fixed fields, in characters without the NUL.
inline constexpr std::size_t kMaxPathLength = 259;
inline constexpr std::size_t kMaxDateFormatLength = 10;

inline constexpr const char* kDefaultAreaFilePath = "File_Areas";
inline constexpr const char* kDefaultParameterFilePath = "tarvick.prm";

// Which of a file's times gives its record's date (FDATESOURCE). The
// original took the creation date; on Linux that is the birth time, the
// moment the file reached this disk, so a board copied or restored from a
// backup has every file born on the day of the copy, while the time of the
// last write travels with the file.
enum class FileDateSource : std::uint8_t { created, modified };

// A number the parameter file never sets stays 0 and the date format empty,
// as when the whole record was cleared to zero bytes at start.
struct Settings {
  std::string areaFilePath;
  std::string parameterFilePath;
  std::int32_t fileNameStart = 0;
  std::int32_t fileNameLength = 0;
  std::int32_t downloadCounterStart = 0;
  std::int32_t downloadCounterLength = 0;
  std::int32_t uploaderNameStart = 0;
  std::int32_t uploaderNameLength = 0;
  std::int32_t fileDateStart = 0;
  std::string fileDateFormat;
  std::int32_t fileDescriptionStart = 0;
  // FDESCCONT: the column from which a continuation line's text stands;
  // 0 (never set) leaves every listing line on its own, as boards without
  // the keyword have always had it.
  std::int32_t descriptionContinuationColumn = 0;
  // FDATESOURCE: never set is the original's creation date.
  FileDateSource fileDateSource = FileDateSource::created;
};

}  // namespace tarvick
