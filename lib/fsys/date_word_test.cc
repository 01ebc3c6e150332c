/*
 * Pins down how 16-bit date and time words are packed, converted and printed. Two date layouts
 * share the same month and day bits but differ in the year field: dosWords() counts from 1980,
 * while filebaseDateWord() turns that into a count from 1900 modulo 128. The text functions read
 * the second layout, so a date goes through dosWords(), then filebaseDateWord(), then dateText().
 */
#include "fsys/date_word.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

namespace tarvick::fsys {
namespace {

TEST(DateWord, DecodesYearMonthAndDay) {
  // 63581 is 0xF85D: year field 124, month 2, day 29.
  EXPECT_EQ(dateText(63581), "2024-02-29");
  EXPECT_EQ(dateText((124u << 9) | (12u << 5) | 31u), "2024-12-31");
  EXPECT_EQ(dateText((80u << 9) | (1u << 5) | 1u), "1980-01-01");
}

TEST(DateWord, ImpossibleMonthsAndDaysArePrintedAsTheyAre) {
  // Year field 0 reads as 2028, not 1900, because fields below 80 belong to the wrapped range.
  EXPECT_EQ(dateText(0), "2028-00-00");
  EXPECT_EQ(dateText(0xFFFF), "2027-15-31");
  EXPECT_EQ(dateText((99u << 9) | (13u << 5) | 0u), "1999-13-00");
}

// The texts are written digit by digit: every word of the sixteen bits
// gives what printf's fields give.
TEST(DateWord, EveryWordAsPrintfWritesIt) {
  // The counter is wider than the word: a 16-bit one would wrap from 0xFFFF to 0 and the loop
  // would never end.
  for (unsigned word = 0; word <= 0xFFFF; ++word) {
    const auto w = static_cast<std::uint16_t>(word);
    char date[16];
    std::snprintf(date, sizeof date, "%04d-%02u-%02u", calendarYearOf(w), (w >> 5u) & 0xFu, w & 0x1Fu);
    char time[16];
    std::snprintf(time, sizeof time, "%02u:%02u:%02u", word >> 11u, (w >> 5u) & 0x3Fu, (w & 0x1Fu) * 2u);
    ASSERT_EQ(dateText(w), date) << word;
    ASSERT_EQ(timeText(w), time) << word;
  }
}

// Takes the raw year field, not a calendar year, so the same helper builds words of either layout:
// 2024 is 44 counted from 1980 and 124 counted from 1900.
constexpr std::uint16_t dos(unsigned year, unsigned month, unsigned day) {
  return static_cast<std::uint16_t>((year << 9) | (month << 5) | day);
}

TEST(DosWords, FromACalendarDateWithinTheDosYears) {
  struct Case {
    long long year;
    unsigned month, day, hour, minute, second;
    std::uint16_t date, time;
  };
  // Seconds are stored in units of two: 12:34:57 packs as 12 << 11 | 34 << 5 | 28, which is
  // 0x645C. Years out of range replace the whole date and time, not just the year.
  const Case cases[] = {
      {1980, 1, 1, 0, 0, 0, 0x0021, 0x0000},
      {2000, 2, 29, 12, 34, 57, 0x285D, 0x645C},  // odd second halved
      {2024, 2, 29, 13, 45, 30, 0x585D, 0x6DAF},
      {2107, 12, 31, 23, 59, 59, 0xFF9F, 0xBF7D},
      {2024, 2, 29, 23, 59, 60, 0x585D, 0xBF7D},  // a leap second counts as :59
      {1979, 12, 31, 23, 59, 59, 0x0021, 0x0000},  // before 1980: the first
      {-5000, 6, 6, 6, 6, 6, 0x0021, 0x0000},
      {2108, 1, 1, 0, 0, 0, 0xFF9F, 0xBF7D},  // after 2107: the last
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.year);
    DosWords words = dosWords(c.year, c.month, c.day, c.hour, c.minute, c.second);
    EXPECT_EQ(words.date, c.date);
    EXPECT_EQ(words.time, c.time);
  }
}

TEST(FilebaseDateWord, CountsTheYearFrom1900InSevenBits) {
  EXPECT_EQ(filebaseDateWord(dos(44, 2, 29)), dos(124, 2, 29));  // 2024-02-29
  EXPECT_EQ(filebaseDateWord(dos(47, 12, 31)), dos(127, 12, 31));
  EXPECT_EQ(filebaseDateWord(dos(48, 1, 1)), dos(0, 1, 1));  // 2028 wraps to 0
  EXPECT_EQ(filebaseDateWord(dos(0, 1, 1)), dos(80, 1, 1));   // 1980
  EXPECT_EQ(dateText(filebaseDateWord(dosWords(2024, 2, 29, 0, 0, 0).date)), "2024-02-29");
}

// What tarvick stores for 1980-2107 reads back as that year: the 7-bit
// year from 1900 wraps after 2027, and the reading unwraps it.
TEST(CalendarYear, EveryStoredYearReadsBackFrom1980To2107) {
  const struct {
    long long year;
    unsigned month, day;
    const char* text;
  } cases[] = {
      {1980, 1, 1, "1980-01-01"},   {2027, 12, 31, "2027-12-31"}, {2028, 1, 1, "2028-01-01"},
      {2030, 6, 15, "2030-06-15"},  {2107, 12, 31, "2107-12-31"}, {2024, 2, 29, "2024-02-29"},
  };
  for (const auto& c : cases) {
    std::uint16_t stored = filebaseDateWord(dosWords(c.year, c.month, c.day, 0, 0, 0).date);
    EXPECT_EQ(dateText(stored), c.text) << c.year;
    EXPECT_EQ(calendarYearOf(stored), c.year);
  }
  // Fields 80 to 127 add 1900 and fields 0 to 79 add 2028, so 127 and 0 are neighbouring years.
  EXPECT_EQ(calendarYear(80), 1980);
  EXPECT_EQ(calendarYear(127), 2027);
  EXPECT_EQ(calendarYear(0), 2028);
  EXPECT_EQ(calendarYear(79), 2107);
}

TEST(TimeWord, DecodesHoursMinutesAndSeconds) {
  EXPECT_EQ(timeText(0x8A5D), "17:18:58");
  EXPECT_EQ(timeText(0), "00:00:00");
  EXPECT_EQ(timeText(0xFFFF), "31:63:62");
}

}  // namespace
}  // namespace tarvick::fsys
