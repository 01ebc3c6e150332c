// The DOS-style date and time words the filebase keeps: made from a
// calendar date and time, and shown as text.
#pragma once

#include <cstdint>
#include <string>

namespace tarvick::fsys {

// A date and a time as DOS words: the date with day in bits 0-4, month in
// 5-8 and year - 1980 in 9-15; the time with seconds / 2 in bits 0-4,
// minutes in 5-10 and hours in 11-15.
struct DosWords {
  std::uint16_t date = 0;
  std::uint16_t time = 0;
};

// The DOS words count years from 1980 in seven bits: 1980 to 2107.
inline constexpr DosWords kFirstDosWords{(0u << 9) | (1u << 5) | 1u, 0};
inline constexpr DosWords kLastDosWords{(127u << 9) | (12u << 5) | 31u, (23u << 11) | (59u << 5) | 29u};

// The DOS words of a calendar date and time (month 1-12, day 1-31, hour
// 0-23, minute 0-59, second 0-60), as the board's directory search made
// them: a year before 1980 gives 1980-01-01 00:00:00, a year after 2107
// gives 2107-12-31 23:59:58, a leap second counts as the second before it,
// and odd seconds round down.
constexpr DosWords dosWords(long long year, unsigned month, unsigned day, unsigned hour, unsigned minute,
                            unsigned second) {
  if (year < 1980) return kFirstDosWords;
  if (year > 2107) return kLastDosWords;
  unsigned seconds = second > 59 ? 59 : second;
  DosWords words;
  words.date = static_cast<std::uint16_t>((static_cast<unsigned>(year - 1980) << 9) | (month << 5) | day);
  words.time = static_cast<std::uint16_t>((hour << 11) | (minute << 5) | (seconds / 2));
  return words;
}

// The filebase's date word from a DOS date word: the year field counts
// from 1900 instead of 1980, cut to 7 bits, so that 2028 and later wrap
// round to 0 (calendarYear() reads them back).
constexpr std::uint16_t filebaseDateWord(std::uint16_t dosDate) {
  unsigned year = ((static_cast<unsigned>(dosDate) >> 9) + 80u) & 0x7Fu;
  return static_cast<std::uint16_t>((year << 9) | (dosDate & 0x1FFu));
}

// The calendar year of a filebase date word's 7-bit year field (bits
// 9-15). The field counts from 1900, and tarvick stores files dated 1980
// to 2107: 80-127 is 1980-2027, and 0-79 can only be 2028-2107, the years
// that wrapped past 127. Every place that shows a date word as a date
// reads the year through this one function.
constexpr int calendarYear(unsigned yearField) {
  const int field = static_cast<int>(yearField & 0x7Fu);
  return field >= 80 ? 1900 + field : 2028 + field;
}

// The year of a whole filebase date word.
constexpr int calendarYearOf(std::uint16_t dateWord) { return calendarYear(dateWord >> 9u); }

// YYYY-MM-DD from a date word: the year as calendarYear() reads it, month
// bits 5-8, day bits 0-4. A month or day that no calendar has (0, 13-15,
// 30 February, 0 or 32+...) is printed as the number it is, so "2024-13-00"
// can appear:
// the text shows what is stored, it does not correct it.
std::string dateText(std::uint16_t dateWord);

// HH:MM:SS from a time word: hours bits 11-15, minutes bits 5-10, seconds
// / 2 in bits 0-4; out-of-range values are printed as they are, like dates.
std::string timeText(std::uint16_t timeWord);

}  // namespace tarvick::fsys
