#include "board/file_time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <limits>
#include <string>

#include "support/time_zone.h"

namespace tarvick {
namespace {

TEST(FileTime, DosDateTimeInLocalTimeWithinTheDosYears) {
  struct Case {
    const char* zone;
    std::time_t time;
    std::uint16_t date;
    std::uint16_t time_word;
  };
  // Date: day 0-4, month 5-8, year - 1980 9-15. Time: seconds / 2 0-4,
  // minutes 5-10, hours 11-15.
  const Case cases[] = {
      {"UTC", 315532800, 0x0021, 0x0000},   // 1980-01-01 00:00:00
      {"UTC", 315532799, 0x0021, 0x0000},   // 1979-12-31 23:59:59, clamped
      {"UTC", 0, 0x0021, 0x0000},           // 1970
      {"UTC", -1, 0x0021, 0x0000},          // before the epoch
      {"UTC", 951827697, 0x285D, 0x645C},   // 2000-02-29 12:34:57, odd second halved
      {"UTC", 1709214330, 0x585D, 0x6DAF},  // 2024-02-29 13:45:30
      {"UTC", 4354819199, 0xFF9F, 0xBF7D},  // 2107-12-31 23:59:59, the last
      {"UTC", 4354819200, 0xFF9F, 0xBF7D},  // 2108-01-01 00:00:00, clamped
      {"UTC", std::numeric_limits<std::time_t>::max(), 0xFF9F, 0xBF7D},
      {"UTC", std::numeric_limits<std::time_t>::min(), 0x0021, 0x0000},
      // Local time: two hours east, 1979-12-31 23:00 UTC is 1980-01-01 01:00.
      {"TVK-2", 315529200, 0x0021, 0x0800},
      // Five hours west, 1980-01-01 00:00 UTC is still 1979.
      {"TVK+5", 315532800, 0x0021, 0x0000},
      {"TVK+5", 951827697, 0x285D, 0x3C5C},  // 07:34:57
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.time));
    testing::TimeZone zone(c.zone);
    std::uint16_t date = 0xAAAA;
    std::uint16_t time = 0xAAAA;
    dosDateTime(c.time, date, time);
    EXPECT_EQ(date, c.date);
    EXPECT_EQ(time, c.time_word);
  }
}

TEST(FileTime, RecordedSecondsByDateSource) {
  struct Case {
    bool born;  // the file system gave a birth time
    FileDateSource source;
    std::int64_t seconds;
  };
  const Case cases[] = {
      {true, FileDateSource::created, 1766620800},
      {true, FileDateSource::modified, 803211630},
      {false, FileDateSource::created, 803211630},
      {false, FileDateSource::modified, 803211630},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.born ? "born " : "no birth time ") +
                 (c.source == FileDateSource::created ? "created" : "modified"));
    struct statx info {};
    info.stx_mask = STATX_MTIME | (c.born ? STATX_BTIME : 0u);
    info.stx_btime.tv_sec = 1766620800;  // the day of a copy
    info.stx_mtime.tv_sec = 803211630;   // the day the file was made
    info.stx_ctime.tv_sec = 1766620900;
    EXPECT_EQ(recordedSeconds(info, c.source), c.seconds);
  }
}

}  // namespace
}  // namespace tarvick
