/*
 * Checks decimalValue against a table of texts: signs, leading whitespace, trailing characters,
 * and values on both sides of the 32-bit limits.
 */
#include "board/decimal.h"

#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace tarvick {
namespace {

using namespace std::string_literals;

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

TEST(DecimalValue, Table) {
  struct Case {
    std::string text;
    std::int32_t value;
  };
  // Some literals are split so that an escape does not take in the digit after it: "\x015" would
  // be one hex escape. The s suffix keeps the characters past the NUL, which a plain C string
  // would lose.
  const Case cases[] = {
      {"", 0},
      {"0", 0},
      {"12", 12},
      {"007", 7},
      {"12x", 12},
      {"1 2", 1},
      {"x12", 0},
      {"+7", 7},
      {"-3", -3},
      {"-0", 0},
      {"--3", 0},
      {"+-3", 0},
      {"- 3", 0},
      {"+", 0},
      {" \t\n\v\f\r42", 42},
      {"  -15 ", -15},
      {"\x01" "5", 0},
      {"\xa0" "5", 0},
      {"5\0" "6"s, 5},
      {"2147483647", kMax},
      {"2147483648", kMax},
      {"-2147483647", -kMax},
      {"-2147483648", kMin},
      {"-2147483649", kMin},
      {"99999999999999999999999", kMax},
      {"-99999999999999999999999", kMin},
      {"000000000000000000000042", 42},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decimalValue(c.text), c.value) << "text \"" << c.text << '"';
  }
}

}  // namespace
}  // namespace tarvick
