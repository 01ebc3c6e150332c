#include "fsys/date_word.h"

namespace tarvick::fsys {
namespace {

// Every field of a date or time word has at most two digits, and every year
// four (1980 to 2107): written digit by digit, since a listing of a million
// files formats a million dates, and snprintf took a tenth of its time.
void twoDigits(char* at, unsigned value) {
  at[0] = static_cast<char>('0' + value / 10);
  at[1] = static_cast<char>('0' + value % 10);
}

}  // namespace

std::string dateText(std::uint16_t dateWord) {
  const auto year = static_cast<unsigned>(calendarYearOf(dateWord));
  std::string text = "0000-00-00";
  twoDigits(text.data(), year / 100);
  twoDigits(text.data() + 2, year % 100);
  twoDigits(text.data() + 5, (dateWord >> 5u) & 0xFu);
  twoDigits(text.data() + 8, dateWord & 0x1Fu);
  return text;
}

std::string timeText(std::uint16_t timeWord) {
  std::string text = "00:00:00";
  twoDigits(text.data(), static_cast<unsigned>(timeWord) >> 11u);
  twoDigits(text.data() + 3, (timeWord >> 5u) & 0x3Fu);
  twoDigits(text.data() + 6, (timeWord & 0x1Fu) * 2u);
  return text;
}

}  // namespace tarvick::fsys
