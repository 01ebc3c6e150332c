/*
 * Tests how one line of a listing is cut into file name, download count and description at the
 * columns given in Settings. Columns count from 1. cutField() is tested on its own with 16-bit
 * columns; the other functions take theirs from Settings, whose values are wider, so cases beyond
 * 16 bits are tested through them. Tables of cases feed the parameterized tests, and whole lines
 * check that the fields work side by side.
 */
#include "import/listing_fields.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvick {
namespace {

// The name is in columns 1 to 12, the counter in 15 to 18 and the description from 20 on. Tests
// below build their lines to fit these numbers.
Settings exampleColumns() {
  Settings s;
  s.fileNameStart = 1;
  s.fileNameLength = 12;
  s.downloadCounterStart = 15;
  s.downloadCounterLength = 4;
  s.fileDescriptionStart = 20;
  return s;
}

TEST(ListingFields, WorkedExample) {
  // The bracket stands in column 15, so the counter field is "[07]"; its first character is
  // skipped and "07" is read as 7. The "A" stands in column 20.
  const std::string line = "DEMO.ZIP      [07] A demonstration archive";
  Settings s = exampleColumns();
  EXPECT_EQ(listingFileName(line, s), "DEMO.ZIP");
  EXPECT_EQ(listingDownloadCount(line, s), 7);
  EXPECT_EQ(listingDescription(line, s), "A demonstration archive");
  // A start column of 0 means that there is no counter, and the count is 0 even though the line
  // holds one.
  s.downloadCounterStart = 0;
  EXPECT_EQ(listingDownloadCount(line, s), 0);
}

struct CutCase {
  std::string line;
  std::uint16_t start;
  std::uint16_t length;
  std::string expected;
};

class CutFieldTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutFieldTest, TakesOnlyCharactersOfTheLine) {
  const CutCase& c = GetParam();
  EXPECT_EQ(cutField(c.line, c.start, c.length), c.expected);
}

// The last case guards the end of the range: 1 + 65535 is 65536, which would wrap to 0 in 16 bits
// and leave nothing to cut.
INSTANTIATE_TEST_SUITE_P(Cases, CutFieldTest,
                         ::testing::Values(CutCase{"ABCDEFGH", 1, 12, "ABCDEFGH"},  // line ends inside
                                           CutCase{"ABCDEFGH", 3, 2, "CD"},
                                           CutCase{"ABCDEFGH", 3, 0, "CDEFGH"},      // 0: to the end
                                           CutCase{"ABCDEFGH", 8, 5, "H"},
                                           CutCase{"ABCDEFGH", 9, 0, ""},            // one past the end
                                           CutCase{"ABCDEFGH", 200, 3, ""},          // far past the end
                                           CutCase{"ABCDEFGH", 0, 3, ""},            // column 0 is outside
                                           CutCase{"", 1, 12, ""},
                                           CutCase{"ABC\n", 1, 0, "ABC"},            // a line feed is no field
                                           CutCase{"ABCDEFGH", 1, 65535, "ABCDEFGH"}));

struct NameCase {
  std::string line;
  // Wider than a column in CutCase, so that a value such as 65537 can be passed in unchanged.
  std::int32_t start;
  std::int32_t length;
  std::string expected;
};

class FileNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(FileNameTest, TrimsTrailingBlanksOnly) {
  Settings s;
  s.fileNameStart = GetParam().start;
  s.fileNameLength = GetParam().length;
  EXPECT_EQ(listingFileName(GetParam().line, s), GetParam().expected);
}

// A name may have up to 35 characters, counted after trimming: 35 letters and three blanks still
// give a name, while 36 letters give an empty one, not a shortened one.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileNameTest,
    ::testing::Values(NameCase{"DEMO.ZIP    desc", 1, 12, "DEMO.ZIP"},
                      NameCase{" DEMO.ZIP   desc", 1, 12, " DEMO.ZIP"},     // leading blank stays
                      NameCase{"DEMO.ZIP\t   desc", 1, 12, "DEMO.ZIP\t"},   // tab is no blank
                      NameCase{"            | continued", 1, 12, ""},       // continuation line
                      NameCase{"LONGERNAME.ZIPX desc", 1, 12, "LONGERNAME.Z"},
                      NameCase{"DEMO.ZIP", 1, 12, "DEMO.ZIP"},
                      NameCase{"xxDEMO.ZIP", 3, 8, "DEMO.ZIP"},
                      NameCase{"DEMO.ZIP", 0, 12, ""},                       // column never configured
                      NameCase{"DEMO.ZIP", 65537, 12, "DEMO.ZIP"},           // low 16 bits: column 1
                      NameCase{std::string(35, 'n') + "   ", 1, 0, std::string(35, 'n')},
                      NameCase{std::string(36, 'n'), 1, 0, ""}));           // does not fit: no name

struct CountCase {
  std::string counterField;  // the text in columns 15 on
  std::int32_t length;
  std::int32_t expected;
};

class DownloadCountTest : public ::testing::TestWithParam<CountCase> {};

TEST_P(DownloadCountTest, SkipsTheFirstCharacter) {
  Settings s = exampleColumns();
  s.downloadCounterLength = GetParam().length;
  // The fixed part is 14 characters long, which puts the counter field at column 15, where
  // exampleColumns() expects it.
  std::string line = "DEMO.ZIP      " + GetParam().counterField;
  EXPECT_EQ(listingDownloadCount(line, s), GetParam().expected);
}

// The skipped character counts towards the length: with 4, "[123456]" leaves three characters and
// gives 123. With 1 nothing would be left, and a length of 0 means to the end of the line. Text
// without a number gives 0, and numbers too large for 32 bits stop at the limits.
INSTANTIATE_TEST_SUITE_P(Cases, DownloadCountTest,
                         ::testing::Values(CountCase{"[07] desc", 4, 7},
                                           CountCase{"[  ] desc", 4, 0},
                                           CountCase{"[- ] desc", 4, 0},
                                           CountCase{"[ab] desc", 4, 0},
                                           CountCase{"[ 12] desc", 5, 12},
                                           CountCase{"[-5] desc", 4, -5},
                                           CountCase{"[123456] desc", 4, 123},  // cut at the length
                                           CountCase{"[42 x", 1, 42},           // 1: to the end
                                           CountCase{"[42 x", 0, 42},           // 0 wraps: to the end
                                           CountCase{"[99999999999]", 13, 2147483647},
                                           CountCase{"[-99999999999]", 14, -2147483647 - 1}));

TEST(ListingFields, DescriptionIsBoundedAndKeepsItsBlanks) {
  Settings s = exampleColumns();
  // The first of the three blanks after the bracket is column 19, outside the field; the other two
  // belong to the description, as do those at the end.
  EXPECT_EQ(listingDescription("DEMO.ZIP      [07]   spaced  out  ", s), "  spaced  out  ");
  // Nineteen blanks put the first "d" in column 20. The expected text consists of "d" alone, so
  // the cut must come before "tail".
  std::string longLine = std::string(19, ' ') + std::string(4000, 'd') + "tail";
  EXPECT_EQ(listingDescription(longLine, s), std::string(kMaxDescriptionFieldLength, 'd'));
  EXPECT_EQ(listingDescription("short", s), "");
}

}  // namespace
}  // namespace tarvick
