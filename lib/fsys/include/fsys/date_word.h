// The DOS-style date and time words the filebase keeps, as text.
#pragma once

#include <cstdint>
#include <string>

namespace tarvick::fsys {

// YYYY-MM-DD from a date word: the year of bits 9-15 as calendarYear()
// reads it (fsys/calendar_date.h), month bits 5-8, day bits 0-4. A month or
// day that no calendar has (0, 13-15, 30 February, 0 or 32+...) is printed
// as the number it is, so "2024-13-00" can appear:
// the text shows what is stored, it does not correct it.
std::string dateText(std::uint16_t dateWord);

// HH:MM:SS from a time word: hours bits 11-15, minutes bits 5-10, seconds
// / 2 in bits 0-4; out-of-range values are printed as they are, like dates.
std::string timeText(std::uint16_t timeWord);

}  // namespace tarvick::fsys
