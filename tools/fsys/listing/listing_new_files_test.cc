/*
 * Pins the day numbers of date words, the edges of the window for new files, and the use of the
 * local calendar. The cases build their words with dateWord(), which does not check its arguments,
 * so impossible dates can be encoded too.
 */
#include "listing/listing_new_files.h"

#include <gtest/gtest.h>

namespace tarvick::fsys_tool {
namespace {

// A date word as the filebase stores it: year since 1900 in 7 bits.
std::uint16_t dateWord(int year, unsigned month, unsigned day) {
  // 2024 is stored as 124 and 2027 as 127, the highest that fits; 2028 would be 128 and wraps to
  // 0.
  return static_cast<std::uint16_t>((static_cast<unsigned>(year - 1900) & 0x7Fu) << 9u |
                                    month << 5u | day);
}

TEST(DayNumber, KnownDaysAcrossTheYearsTheFilebaseHolds) {
  EXPECT_EQ(dayNumberOf(dateWord(1980, 1, 1)), 3652);
  EXPECT_EQ(dayNumberOf(dateWord(2000, 2, 29)), 11016);
  EXPECT_EQ(dayNumberOf(dateWord(2027, 12, 31)), 21183);
  // Past 2027 the 7-bit year wraps; it reads as 2028-2107.
  EXPECT_EQ(dayNumberOf(dateWord(2028, 1, 1)), 21184);
  EXPECT_EQ(dayNumberOf(dateWord(2107, 12, 31)), 50402);
  // Each value still fits its bit field, so a month of 13 or a 30 February reaches dayNumberOf()
  // unchanged.
  for (std::uint16_t impossible : {dateWord(2023, 2, 29), dateWord(2024, 13, 1),
                                   dateWord(2024, 0, 5), dateWord(2024, 4, 31),
                                   dateWord(2024, 1, 0)})
    EXPECT_FALSE(dayNumberOf(impossible)) << impossible;
}

TEST(NewFiles, AFileExactlyDaysOldIsKeptOneDayMoreIsNot) {
  // A fixed day in place of the clock keeps the ages constant. With 29 February 2024 in between,
  // 2023-03-02 is exactly 365 days back and 2023-03-01 is 366.
  const std::int64_t today = *dayNumberOf(dateWord(2024, 3, 1));
  struct Case {
    std::uint16_t date;
    std::int64_t days;
    bool kept;
  } cases[] = {
      {dateWord(2024, 3, 1), 0, true},     // today, with --new 0
      {dateWord(2024, 2, 29), 0, false},
      {dateWord(2024, 2, 23), 7, true},    // exactly 7 days, across the leap day
      {dateWord(2024, 2, 22), 7, false},
      {dateWord(2024, 3, 2), 7, false},    // dated after today
      {dateWord(2023, 3, 2), 365, true},
      {dateWord(2023, 3, 1), 365, false},
      {dateWord(2024, 2, 30), 30, false},  // no such day
  };
  for (const Case& c : cases)
    EXPECT_EQ(isNewFile(c.date, today, c.days), c.kept) << c.date << " --new " << c.days;
  EXPECT_FALSE(isNewFile(std::nullopt, today, 1000));
}

TEST(NewFiles, TodayIsTheLocalDate) {
  std::time_t now = 1709294400;  // 2024-03-01 12:00 UTC
  // The expected date is worked out in the zone the test runs in, as noon UTC is already 2 March
  // in zones far enough east.
  std::tm local{};
  ::localtime_r(&now, &local);
  EXPECT_EQ(localDayNumber(now),
            *dayNumberOf(dateWord(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                                  static_cast<unsigned>(local.tm_mday))));
}

}  // namespace
}  // namespace tarvick::fsys_tool
