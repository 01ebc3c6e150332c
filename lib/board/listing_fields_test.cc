/*
 * Pins how one listing line is cut into file name, download count and description. cutField is
 * tested by itself first; the name, count and description tests then reach it through a Settings
 * record, whose 32-bit columns are reduced to their low 16 bits on the way. The tables are
 * parameterized suites in which each row runs as a test of its own, so a new edge case needs only
 * a new row. The tests work on strings in memory and share no state, so their order does not
 * matter.
 */
#include "board/listing_fields.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/case_name.h"
#include "support/listing_columns.h"

namespace tarvick {
namespace {

// The bracket stands in column 15 and the description begins in column 20, counted from 1. All
// three readers take the same uncut line.
TEST(ListingFields, WorkedExample) {
  const std::string line = "DEMO.ZIP      [07] A demonstration archive";
  Settings s = testing::exampleListingColumns();
  EXPECT_EQ(listingFileName(line, s), "DEMO.ZIP");
  EXPECT_EQ(listingDownloadCount(line, s), 7);
  EXPECT_EQ(listingDescription(line, s), "A demonstration archive");
  // Start 0 means that the listing has no counter column. The reader returns before its column
  // arithmetic, which would turn 0 into column 1.
  s.downloadCounterStart = 0;
  EXPECT_EQ(listingDownloadCount(line, s), 0);
}

// `start` counts from 1, and a `length` of 0 means up to the end of the line.
struct CutCase {
  const char* name;
  std::string line;
  std::uint16_t start;
  std::uint16_t length;
  std::string expected;
};

// Shown by ctest and in failures by its name.
void PrintTo(const CutCase& c, std::ostream* out) { *out << c.name; }

class CutFieldTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutFieldTest, TakesOnlyCharactersOfTheLine) {
  const CutCase& c = GetParam();
  EXPECT_EQ(cutField(c.line, c.start, c.length), c.expected);
}

// "Middle" starts at offset 3 - 1 = 2 and takes two characters, "CD". Columns 0 and 200 must be
// turned away before substr(), which throws for an offset past the end; column 0 would wrap to a
// huge one. The line feed is removed before the column is checked, so it never counts as a
// character of the line.
INSTANTIATE_TEST_SUITE_P(Cases, CutFieldTest,
                         ::testing::Values(CutCase{"LineEndsInside", "ABCDEFGH", 1, 12, "ABCDEFGH"},
                                           CutCase{"Middle", "ABCDEFGH", 3, 2, "CD"},
                                           CutCase{"ZeroLengthToTheEnd", "ABCDEFGH", 3, 0, "CDEFGH"},
                                           CutCase{"LastCharacter", "ABCDEFGH", 8, 5, "H"},
                                           CutCase{"OnePastTheEnd", "ABCDEFGH", 9, 0, ""},
                                           CutCase{"FarPastTheEnd", "ABCDEFGH", 200, 3, ""},
                                           CutCase{"ColumnZeroIsOutside", "ABCDEFGH", 0, 3, ""},
                                           CutCase{"EmptyLine", "", 1, 12, ""},
                                           CutCase{"LineFeedIsNoField", "ABC\n", 1, 0, "ABC"},
                                           CutCase{"LongestLength", "ABCDEFGH", 1, 65535, "ABCDEFGH"}),
    testing::CaseNamer());

// The columns are 32 bits wide here, as in Settings, so that a row can hold a value that does not
// fit in 16 bits.
struct NameCase {
  const char* name;
  std::string line;
  std::int32_t start;
  std::int32_t length;
  std::string expected;
};

// Shown by ctest and in failures by its name.
void PrintTo(const NameCase& c, std::ostream* out) { *out << c.name; }

class FileNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(FileNameTest, TrimsTrailingBlanksOnly) {
  Settings s;
  s.fileNameStart = GetParam().start;
  s.fileNameLength = GetParam().length;
  EXPECT_EQ(listingFileName(GetParam().line, s), GetParam().expected);
}

// 65537 is 0x10001, whose low 16 bits are 1. Blanks are trimmed before the length is checked, so
// 35 letters and three blanks still fit, while 36 letters give an empty name instead of a
// shortened one. A continuation line, blank in the name columns, is likewise trimmed to an empty
// name.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileNameTest,
    ::testing::Values(NameCase{"Plain", "DEMO.ZIP    desc", 1, 12, "DEMO.ZIP"},
                      NameCase{"LeadingBlankStays", " DEMO.ZIP   desc", 1, 12, " DEMO.ZIP"},
                      NameCase{"TabIsNoBlank", "DEMO.ZIP\t   desc", 1, 12, "DEMO.ZIP\t"},
                      NameCase{"ContinuationLine", "            | continued", 1, 12, ""},
                      NameCase{"CutAtTheLength", "LONGERNAME.ZIPX desc", 1, 12, "LONGERNAME.Z"},
                      NameCase{"LineEndsAtTheName", "DEMO.ZIP", 1, 12, "DEMO.ZIP"},
                      NameCase{"LaterColumn", "xxDEMO.ZIP", 3, 8, "DEMO.ZIP"},
                      NameCase{"ColumnNeverConfigured", "DEMO.ZIP", 0, 12, ""},
                      NameCase{"ColumnTakesTheLowSixteenBits", "DEMO.ZIP", 65537, 12, "DEMO.ZIP"},  // 65537 is column 1
                      NameCase{"LongestNameThatFits", std::string(35, 'n') + "   ", 1, 0, std::string(35, 'n')},
                      NameCase{"NameThatDoesNotFit", std::string(36, 'n'), 1, 0, ""}),
    testing::CaseNamer());

struct CountCase {
  const char* name;
  std::string counterField;  // the text in columns 15 on
  std::int32_t length;
  std::int32_t expected;
};

// Shown by ctest and in failures by its name.
void PrintTo(const CountCase& c, std::ostream* out) { *out << c.name; }

class DownloadCountTest : public ::testing::TestWithParam<CountCase> {};

TEST_P(DownloadCountTest, SkipsTheFirstCharacter) {
  Settings s = testing::exampleListingColumns();
  s.downloadCounterLength = GetParam().length;
  // The fixed text is 14 characters long, which puts the counter field's first character in column
  // 15.
  std::string line = "DEMO.ZIP      " + GetParam().counterField;
  EXPECT_EQ(listingDownloadCount(line, s), GetParam().expected);
}

// Start and length both move by one to pass the bracket: with length 4, "[123456]" is read from
// column 16 for 3 characters, giving 123. Length 1 becomes 0, which cutField takes as no limit,
// and length 0 wraps to 65535. Numbers beyond 32 bits stop at the nearest limit; the smallest is
// written as a subtraction because 2147483648 does not fit an int.
INSTANTIATE_TEST_SUITE_P(Cases, DownloadCountTest,
                         ::testing::Values(CountCase{"TwoDigits", "[07] desc", 4, 7},
                                           CountCase{"Blanks", "[  ] desc", 4, 0},
                                           CountCase{"MinusAlone", "[- ] desc", 4, 0},
                                           CountCase{"Letters", "[ab] desc", 4, 0},
                                           CountCase{"LeadingBlank", "[ 12] desc", 5, 12},
                                           CountCase{"Negative", "[-5] desc", 4, -5},
                                           CountCase{"CutAtTheLength", "[123456] desc", 4, 123},  // cut at the length
                                           CountCase{"LengthOneToTheEnd", "[42 x", 1, 42},           // 1: to the end
                                           CountCase{"LengthZeroWrapsToTheEnd", "[42 x", 0, 42},           // 0 wraps: to the end
                                           CountCase{"LargestNumber", "[99999999999]", 13, 2147483647},
                                           CountCase{"SmallestNumber", "[-99999999999]", 14, -2147483647 - 1}),
    testing::CaseNamer());

TEST(ListingFields, DescriptionIsBoundedAndKeepsItsBlanks) {
  Settings s = testing::exampleListingColumns();
  // Of the three blanks after the bracket, the first is column 19 and outside the field; the other
  // two belong to the description, and so do the trailing ones.
  EXPECT_EQ(listingDescription("DEMO.ZIP      [07]   spaced  out  ", s), "  spaced  out  ");
  // The 19 blanks put the first "d" in column 20, so the expected text holds nothing but "d" up to
  // the limit.
  std::string longLine = std::string(19, ' ') + std::string(4000, 'd') + "tail";
  EXPECT_EQ(listingDescription(longLine, s), std::string(kMaxDescriptionFieldLength, 'd'));
  EXPECT_EQ(listingDescription("short", s), "");
}

}  // namespace
}  // namespace tarvick
