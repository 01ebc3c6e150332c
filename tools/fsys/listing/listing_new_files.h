// Which files a NEWFILES list keeps: those dated today or up to a number of
// days before, by the calendar of the local time zone, in which the import
// reads the files' dates.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>

namespace tarvick::fsys_tool {

// Days since 1970-01-01 of a date word (its year read as every fsys
// command reads it); nullopt for a month or day that no calendar has.
std::optional<std::int64_t> dayNumberOf(std::uint16_t dateWord);

// Days since 1970-01-01 of the local date at `now`.
std::int64_t localDayNumber(std::time_t now);

// Whether a file dated `dateWord` is today's (`today`, a day number) or up
// to `days` days older; a file exactly `days` days old is kept. A file
// without a date, with a date no calendar has, or dated after today is not.
bool isNewFile(const std::optional<std::int64_t>& dateWord, std::int64_t today, std::int64_t days);

}  // namespace tarvick::fsys_tool
