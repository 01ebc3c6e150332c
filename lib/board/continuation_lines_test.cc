#include "board/continuation_lines.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "board/listing_fields.h"

namespace tarvick {
namespace {

struct TextCase {
  const char* name;
  std::string line;
  std::int32_t column;
  std::optional<std::string> text;
};

void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class ContinuationText : public ::testing::TestWithParam<TextCase> {};

TEST_P(ContinuationText, OfOneLine) {
  std::optional<std::string_view> text = continuationText(GetParam().line, GetParam().column);
  ASSERT_EQ(text.has_value(), GetParam().text.has_value());
  if (text) {
    EXPECT_EQ(std::string(*text), *GetParam().text);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ContinuationText,
    ::testing::Values(
        TextCase{"BarInTheColumn", "             | more text ", 14, "more text "},
        TextCase{"PlusInTheColumn", "             +\t more", 14, "more"},
        TextCase{"NoMarker", "             more", 14, "more"},
        TextCase{"TextRightOfTheColumn", "                    more", 14, "more"},
        TextCase{"TabsCountAsOneColumnEach", "\t\t\t\t\t\t\t\t\t\t\t\t\t| more", 14, "more"},
        TextCase{"MarkerRightOfTheColumn", "                  | more", 14, "more"},
        TextCase{"SecondMarkerStays", "             | | more", 14, "| more"},
        TextCase{"MarkerAlone", "             |", 14, ""},
        TextCase{"TextBeforeTheColumn", "            x| more", 14, std::nullopt},
        TextCase{"FileLine", "DEMO.ZIP      [07] A demo", 14, std::nullopt},
        TextCase{"BlanksOnly", "                      ", 14, std::nullopt},
        TextCase{"ShorterThanTheColumn", "          ", 14, std::nullopt},
        TextCase{"EmptyLine", "", 14, std::nullopt},
        TextCase{"ColumnOneTakesAnyLine", "DEMO.ZIP", 1, "DEMO.ZIP"},
        TextCase{"ColumnZeroIsOff", "             | more", 0, std::nullopt},
        TextCase{"NegativeColumnIsOff", "             | more", -3, std::nullopt}),
    [](const ::testing::TestParamInfo<TextCase>& test) { return std::string(test.param.name); });

TEST(AppendContinuation, JoinsWithOneBlankAndKeepsTheFieldLimit) {
  std::string field = "first";
  appendContinuation(field, "second line");
  appendContinuation(field, "");
  EXPECT_EQ(field, "first second line");

  // 3990 characters leave room for a blank and eight more: "four five"
  // does not fit, "four" does.
  std::string full(3990, 'x');
  appendContinuation(full, "four five");
  EXPECT_EQ(full, std::string(3990, 'x') + " four");
  EXPECT_EQ(full.size(), 3995u);
  appendContinuation(full, "abc");
  EXPECT_EQ(full.size(), 3999u);
  EXPECT_EQ(full.substr(3995), " abc");
  appendContinuation(full, "x");
  EXPECT_EQ(full.size(), kMaxDescriptionFieldLength);

  std::string oneWord(3990, 'x');
  appendContinuation(oneWord, std::string(20, 'y'));  // no whole word fits
  EXPECT_EQ(oneWord, std::string(3990, 'x'));
}

// A listing followed as the description pass follows it: each line either
// continues the file found last, or is looked up by its name columns.
TEST(ContinuationRuns, TellWhichLinesContinueTheFileFoundLast) {
  const std::vector<std::string> lines = {
      "=== Games ===",                  // 0 header
      "             | under a header",  // 1 looked up: nothing to continue
      "ONE.ZIP       [01] One",          // 2
      "             | of one",          // 3
      "             + of one too",      // 4
      "GONE.ZIP      [00] missing",      // 5
      "             | of the missing",  // 6 looked up: nothing to continue
      "TWO.ZIP       [02] Two",          // 7
      "",                               // 8 ends the run
      "             | after a blank",   // 9 looked up: nothing to continue
  };
  auto registered = [](const std::string& line) {
    return line.rfind("ONE.ZIP", 0) == 0 || line.rfind("TWO.ZIP", 0) == 0;
  };
  auto follow = [&](std::int32_t column) {
    std::vector<std::string> texts;  // the text joined, or "?" for a line looked up
    ContinuationRuns runs(column);
    for (const std::string& line : lines) {
      if (std::optional<std::string_view> text = runs.continues(line)) {
        texts.emplace_back(*text);
        continue;
      }
      texts.emplace_back("?");
      runs.lookedUp(registered(line));
    }
    return texts;
  };
  EXPECT_EQ(follow(14), (std::vector<std::string>{"?", "?", "?", "of one", "of one too", "?", "?", "?", "?", "?"}));
  // Without a continuation column every line is looked up.
  EXPECT_EQ(follow(0), std::vector<std::string>(lines.size(), "?"));
}

}  // namespace
}  // namespace tarvick
