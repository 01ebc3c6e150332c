/*
 * Turns packed date words and the local clock into day numbers, so that a file's age is a plain
 * subtraction. Both dayNumberOf() and localDayNumber() end in daysFromCivil(), which checks
 * nothing itself; isNewFile() compares their results.
 */
#include "listing/listing_new_files.h"

#include "fsys/date_word.h"

namespace tarvick::fsys_tool {
namespace {

bool leapYear(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

unsigned daysInMonth(std::int64_t year, unsigned month) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leapYear(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date, counted in eras of
// 400 years that start on 1 March, so that the leap day ends a year.
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  // January and February count as the end of the year before: 1980-01-01 is taken as 1979, era 4,
  // year 379 of it.
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto yearOfEra = static_cast<unsigned>(year - era * 400);
  // Months run from March as 0; the fraction gives the days before each: 0, 31, 61.
  const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

}  // namespace

std::optional<std::int64_t> dayNumberOf(std::uint16_t dateWord) {
  const std::int64_t year = fsys::calendarYearOf(dateWord);
  const unsigned month = (dateWord >> 5u) & 0x0Fu;
  const unsigned day = dateWord & 0x1Fu;
  // The month is checked first, because daysInMonth() would read outside its table for 0 or 13.
  if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return std::nullopt;
  return daysFromCivil(year, month, day);
}

std::int64_t localDayNumber(std::time_t now) {
  std::tm local{};
  ::localtime_r(&now, &local);
  return daysFromCivil(local.tm_year + 1900, static_cast<unsigned>(local.tm_mon + 1),
                       static_cast<unsigned>(local.tm_mday));
}

bool isNewFile(const std::optional<std::int64_t>& dateWord, std::int64_t today, std::int64_t days) {
  if (!dateWord) return false;
  std::optional<std::int64_t> day = dayNumberOf(static_cast<std::uint16_t>(*dateWord));
  // A later date is refused before subtracting, since its negative age would pass the limit.
  return day && *day <= today && today - *day <= days;
}

}  // namespace tarvick::fsys_tool
