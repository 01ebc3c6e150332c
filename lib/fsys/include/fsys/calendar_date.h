// The calendar year of a date word. The filebase keeps the year since 1900
// in 7 bits, and tarvick stores files dated 1980 to 2107: a year field of
// 80-127 is 1980-2027, and 0-79 can only be 2028-2107, the years that
// wrapped past 127. Every place that shows a date word as a date reads the
// year through this one function.
#pragma once

#include <cstdint>

namespace tarvick::fsys {

// The 7-bit year field (bits 9-15 of the date word) as a year, 1980-2107.
int calendarYear(unsigned yearField);

// The year of a whole date word.
inline int calendarYearOf(std::uint16_t dateWord) { return calendarYear(dateWord >> 9u); }

}  // namespace tarvick::fsys
