#include "board/reflow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

#include "support/case_name.h"

namespace tarvick {
namespace {

// `count` words of `length` letters each, separated by single blanks.
std::string words(std::size_t count, std::size_t length, char letter = 'w') {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    if (i) text += ' ';
    text.append(length, letter);
  }
  return text;
}

struct ReflowCase {
  const char* name;
  std::string field;
  std::string expected;
};

// Shown by ctest and in failures by its name.
void PrintTo(const ReflowCase& c, std::ostream* out) { *out << c.name; }

class ReflowTest : public ::testing::TestWithParam<ReflowCase> {};

TEST_P(ReflowTest, GivesExactText) {
  EXPECT_EQ(reflowDescription(GetParam().field), GetParam().expected) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReflowTest,
    ::testing::Values(
        ReflowCase{"worked example",
                   "  Weather station logger for home use.  Reads temperature, humidity and pressure from a "
                   "serial sensor every minute, keeps daily summaries, draws simple charts and exports the "
                   "readings as plain text for other programs.",
                   "Weather station logger for home use. Reads temperature, humidity\n"
                   " and pressure from a serial sensor every minute, keeps daily\n"
                   " summaries, draws simple charts and exports the readings\n"
                   " as plain text for other programs."},
        // 12 words of 4 letters: 59 characters; one letter more: 60.
        ReflowCase{"59 characters stay on one line", words(12, 4), words(12, 4)},
        ReflowCase{"60 characters end with a line feed", words(11, 4) + " abcde", words(11, 4) + " abcde\n"},
        ReflowCase{"a single long word gets no line feed", std::string(100, 'x'), std::string(100, 'x')},
        ReflowCase{"one word crossing two thresholds gets two line feeds",
                   std::string(55, 'a') + " " + std::string(70, 'b') + " next",
                   std::string(55, 'a') + " " + std::string(70, 'b') + "\n\n next"},
        ReflowCase{"blanks collapse, tabs stay inside words", "   one   two\tthree    four  ",
                   "one two\tthree four"},
        ReflowCase{"no words give an empty text", "      ", ""},
        ReflowCase{"empty field", "", ""}),
    testing::CaseNamer());

TEST(ReflowDescription, StopsAddingLineFeedsAfterTheSeventh) {
  std::string text = reflowDescription(words(120, 4));
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 7);
  // Every word survives, in order.
  std::string unwrapped = text;
  unwrapped.erase(std::remove(unwrapped.begin(), unwrapped.end(), '\n'), unwrapped.end());
  EXPECT_EQ(unwrapped, words(120, 4));
  // The eighth line holds everything after the seventh line feed: far more
  // than one line's worth.
  EXPECT_GT(text.size() - text.rfind('\n'), 60u);
}

TEST(ReflowDescription, NeverExceedsTheFilebaseFieldAndKeepsWholeWords) {
  std::string field = words(799, 4);  // 3995 characters
  std::string text = reflowDescription(field);
  EXPECT_LE(text.size(), kMaxDescriptionLength);
  EXPECT_GT(text.size(), kMaxDescriptionLength - 6);  // as full as whole words allow
  std::string unwrapped = text;
  unwrapped.erase(std::remove(unwrapped.begin(), unwrapped.end(), '\n'), unwrapped.end());
  EXPECT_EQ(field.compare(0, unwrapped.size(), unwrapped), 0);
  EXPECT_EQ(field[unwrapped.size()], ' ') << "the text ends between words";
}

TEST(ReflowDescription, CutsAFirstWordLongerThanTheField) {
  std::string text = reflowDescription(std::string(2000, 'z') + " more");
  EXPECT_EQ(text, std::string(kMaxDescriptionLength, 'z'));
}

TEST(ReflowDescription, DropsAWordWhoseLineFeedsWouldNotFit) {
  // The second word takes the text to 1022 characters, which would need
  // seven line feeds: they do not fit, so the word is left out.
  std::string text = reflowDescription("a " + std::string(1020, 'b'));
  EXPECT_EQ(text, "a");
}

}  // namespace
}  // namespace tarvick
