#include "fsys/date_word.h"

#include <gtest/gtest.h>

namespace tarvick::fsys {
namespace {

TEST(DateWord, DecodesYearMonthAndDay) {
  EXPECT_EQ(dateText(63581), "2024-02-29");
  EXPECT_EQ(dateText((124u << 9) | (12u << 5) | 31u), "2024-12-31");
  EXPECT_EQ(dateText((80u << 9) | (1u << 5) | 1u), "1980-01-01");
}

TEST(DateWord, ImpossibleMonthsAndDaysArePrintedAsTheyAre) {
  EXPECT_EQ(dateText(0), "2028-00-00");
  EXPECT_EQ(dateText(0xFFFF), "2027-15-31");
  EXPECT_EQ(dateText((99u << 9) | (13u << 5) | 0u), "1999-13-00");
}

TEST(TimeWord, DecodesHoursMinutesAndSeconds) {
  EXPECT_EQ(timeText(0x8A5D), "17:18:58");
  EXPECT_EQ(timeText(0), "00:00:00");
  EXPECT_EQ(timeText(0xFFFF), "31:63:62");
}

}  // namespace
}  // namespace tarvick::fsys
