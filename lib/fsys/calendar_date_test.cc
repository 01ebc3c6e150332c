/*
 * Checks the year mapping on both sides of its seams, 79 to 80 and 127 to 0, through the date text
 * and directly.
 */
#include "fsys/calendar_date.h"

#include <gtest/gtest.h>

#include "fsys/date_word.h"

namespace tarvick::fsys {
namespace {

// Nothing is masked: a day above 31 would spill into the month bits, a month above 15 into the
// year.
std::uint16_t word(unsigned yearField, unsigned month, unsigned day) {
  return static_cast<std::uint16_t>((yearField << 9) | (month << 5) | day);
}

// The edges of both halves of the 7-bit year, as a date text.
TEST(CalendarDate, ReadsTheSevenBitYearAs1980To2107) {
  const struct {
    unsigned field, month, day;
    const char* text;
  } cases[] = {
      {80, 1, 1, "1980-01-01"},   {127, 12, 31, "2027-12-31"}, {0, 1, 1, "2028-01-01"},
      {79, 12, 31, "2107-12-31"}, {2, 6, 15, "2030-06-15"},    {124, 2, 29, "2024-02-29"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dateText(word(c.field, c.month, c.day)), c.text) << c.field;
}

TEST(CalendarDate, YearFieldAlone) {
  EXPECT_EQ(calendarYear(80), 1980);
  EXPECT_EQ(calendarYear(79), 2107);
  EXPECT_EQ(calendarYear(0), 2028);
  EXPECT_EQ(calendarYear(127), 2027);
  EXPECT_EQ(calendarYearOf(word(1, 1, 1)), 2029);
}

}  // namespace
}  // namespace tarvick::fsys
