#include "fsys/date_word.h"

#include <cstdio>

namespace tarvick::fsys {

std::string dateText(std::uint16_t dateWord) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", calendarYearOf(dateWord),
                (dateWord >> 5u) & 0xFu, dateWord & 0x1Fu);
  return text;
}

std::string timeText(std::uint16_t timeWord) {
  char text[16];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u", static_cast<unsigned>(timeWord) >> 11u,
                (timeWord >> 5u) & 0x3Fu, (timeWord & 0x1Fu) * 2u);
  return text;
}

}  // namespace tarvick::fsys
