/*
 * Runs readAreaFile on small area files written to a temporary directory and compares the status,
 * the resulting area list and the progress text with tables of expected values. Well-formed input
 * goes through readBytes, which reduces the list to name, path and number. Refused input is read
 * into a list that already holds an area, to show that a failure leaves it alone. The values kept
 * together with a line number (code page, echo tag, parameter file) share expectLineValues,
 * because they differ only in which AreaRecord members hold them and in how long a value lasts
 * from block to block.
 */
#include "board/area_file.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "support/captured_output.h"
#include "support/line_ends.h"
#include "support/temp_dir.h"

// An expected record names only the fields its case sets; the others keep
// their defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace tarvick {
namespace {

using namespace std::string_literals;

// readAreaFile writes this before it opens the file, so it is expected even where opening fails.
// The tests compare the whole output with it, so one extra message from the reader breaks them.
const std::string kParsing = "\nparsing area-file ... ";

using Output = testing::CapturedOutput;
using testing::openDescriptors;

// name, download path, number: in that order, so that a failure reads well.
using Area = std::tuple<std::string, std::string, std::int32_t>;
using Areas = std::vector<Area>;

struct ReadResult {
  ReadStatus status;
  Areas areas;
  std::string printed;
};

// Starts from an empty list, so run.areas holds exactly what these bytes produced. The status is
// handed back unchecked, which leaves the caller to decide whether a failure is expected.
ReadResult readBytes(const std::string& bytes) {
  tarvick::testing::TempDir dir;
  auto path = dir.write("File_Areas", bytes);
  AreaList list;
  Output out;
  ReadResult run;
  run.status = readAreaFile(path.string(), list, out.file());
  run.printed = out.text();
  // Only three members are copied, so a change in the code page, echo tag or parameter file goes
  // unnoticed here; expectLineValues covers those.
  for (const AreaRecord& area : list) run.areas.emplace_back(area.name, area.downloadPath, area.number);
  return run;
}

using testing::withCrLf;

const std::string kExample =
    "; areas to import\n"
    "AREABEGIN\n"
    "NAME Utilities\n"
    "DLPATH D:\\FILES\\UTIL\n"
    "NUMBER 1\n"
    "AREAEND\n"
    "\n"
    "AREABEGIN\n"
    "NAME Games\n"
    "DLPATH D:\\FILES\\GAMES\\\n"
    "NUMBER 2\n"
    "AREAEND\n";

// The backslash that ends the second path is part of the value: the reader stores the word as
// written, without trimming it.
const Areas kExampleAreas = {{"Utilities", "D:\\FILES\\UTIL", 1}, {"Games", "D:\\FILES\\GAMES\\", 2}};

// One well-formed file and the areas it must give, in file order.
struct Case {
  // Becomes part of the test's name, so it must be unique within its suite and made of letters and
  // digits.
  const char* name;
  std::string bytes;
  Areas areas;
};

// Failures name the case, not its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class AreaFileCases : public ::testing::TestWithParam<Case> {};

// The status is checked as well as the list, since a refused file would also leave the list empty
// and could pass for a case that expects no areas.
TEST_P(AreaFileCases, BuildsTheList) {
  const Case& c = GetParam();
  ReadResult run = readBytes(c.bytes);
  EXPECT_TRUE(run.status.ok());
  EXPECT_EQ(run.areas, c.areas);
  // Nothing that a well-formed file holds draws a message.
  EXPECT_EQ(run.printed, kParsing);
}

// In LeftOutValuesCarryOver the second block gives only a path and becomes A, D:\B, 5; the third
// gives only a name and becomes C, D:\B, 5. Lines between blocks change the same pending record,
// which is why Between and 7 reach the block after them, while a value after the last AREAEND
// reaches none. LongestValuesFit sits exactly on the limits, 255 characters for a name and 259 for
// a path; the error cases use 256 and 260. For numbers, 12x gives 12 and x gives 0, neither being
// an error.
INSTANTIATE_TEST_SUITE_P(
    Files, AreaFileCases,
    ::testing::Values(
        Case{"Example", kExample, kExampleAreas},
        Case{"ExampleWithCrLf", withCrLf(kExample), kExampleAreas},
        Case{"SavedWithAByteOrderMark", "\xEF\xBB\xBF" "AREABEGIN\r\nNAME A\r\nDLPATH D:\\A\r\nAREAEND\r\n",
             {{"A", "D:\\A", 0}}},
        Case{"CtrlZEndsTheFile", withCrLf(kExample) + "\x1a" "AREABEGIN\r\nNAME Late\r\nAREAEND\r\n", kExampleAreas},
        Case{"CtrlZInsideALaterBlock", kExample + "AREABEGIN\nNAME Late\x1a\nAREAEND\n", kExampleAreas},
        Case{"EmptyFile", "", {}},
        Case{"CommentsAndEmptyLinesOnly", "; nothing\n\n;AREABEGIN\n;AREAEND\n", {}},
        Case{"OpenBlockAtEndIsDropped", kExample + "AREABEGIN\nNAME Open\nDLPATH D:\\OPEN\n", kExampleAreas},
        Case{"OnlyAnOpenBlockGivesNoArea", "AREABEGIN\nNAME Open\n", {}},
        Case{"PendingValuesStartEmpty", "AREABEGIN\nAREAEND\n", {{"", "", 0}}},
        Case{"LeftOutValuesCarryOver",
             "AREABEGIN\nNAME A\nDLPATH D:\\A\nNUMBER 5\nAREAEND\n"
             "AREABEGIN\nDLPATH D:\\B\nAREAEND\n"
             "AREABEGIN\nNAME C\nAREAEND\n",
             {{"A", "D:\\A", 5}, {"A", "D:\\B", 5}, {"C", "D:\\B", 5}}},
        Case{"ValuesBetweenBlocksSetTheNextBlock",
             "AREABEGIN\nNAME A\nDLPATH D:\\A\nNUMBER 1\nAREAEND\n"
             "NAME Between\nNUMBER 7\n"
             "AREABEGIN\nDLPATH D:\\B\nAREAEND\n"
             "NAME Ignored\n"
             "AREABEGIN\nNAME Own\nAREAEND\n"
             "NAME AfterTheLast\n",
             {{"A", "D:\\A", 1}, {"Between", "D:\\B", 7}, {"Own", "D:\\B", 7}}},
        Case{"ValueBeforeTheFirstBlock", "NUMBER 3\nDLPATH D:\\X\nAREABEGIN\nNAME X\nAREAEND\n", {{"X", "D:\\X", 3}}},
        Case{"RepeatedKeywordInBlockOverwrites", "AREABEGIN\nNAME A\nNUMBER 1\nNAME B\nNUMBER 2\nAREAEND\n",
             {{"B", "", 2}}},
        Case{"NameOfTwoWordsKeepsTheFirst", "AREABEGIN\nNAME Games   and more\nAREAEND\n", {{"Games", "", 0}}},
        Case{"TabBelongsToTheWord", "AREABEGIN\nNAME A\tB\nNAME\tC\nAREAEND\n", {{"A\tB", "", 0}}},
        Case{"BlanksBeforeKeyword", "  AREABEGIN\n   NAME A\n AREAEND\n", {{"A", "", 0}}},
        Case{"WordsAfterBeginAndEndIgnored", "AREABEGIN of utilities\nNAME U\nAREAEND of utilities\n",
             {{"U", "", 0}}},
        Case{"UnknownAndIndentedCommentLinesIgnoredSilently",
             "AREABEGIN\n  ; NAME Comment\nNAME U\nCOLOR blue\nname lower\nAREAEND\n", {{"U", "", 0}}},
        Case{"KeywordWithoutValueChangesNothing",
             "AREABEGIN\nNAME A\nDLPATH D:\\A\nNUMBER 4\nAREAEND\n"
             "AREABEGIN\nNAME\nDLPATH   \nNUMBER\r\nAREAEND\n",
             {{"A", "D:\\A", 4}, {"A", "D:\\A", 4}}},
        Case{"BlanksOnlyLinesSkipped", "AREABEGIN\n    \nNAME A\n \r\nAREAEND\n", {{"A", "", 0}}},
        Case{"NumberConversion",
             "AREABEGIN\nNUMBER -3\nAREAEND\nAREABEGIN\nNUMBER 12x\nAREAEND\nAREABEGIN\nNUMBER x\nAREAEND\n",
             {{"", "", -3}, {"", "", 12}, {"", "", 0}}},
        Case{"LongestValuesFit",
             "AREABEGIN\nNAME " + std::string(255, 'n') + "\nDLPATH " + std::string(259, 'p') + "\nAREAEND\n",
             {{std::string(255, 'n'), std::string(259, 'p'), 0}}},
        Case{"LastAreaEndWithoutLineFeedKeepsItsBlock", kExample + "AREABEGIN\nNAME Last\nAREAEND",
             {{"Utilities", "D:\\FILES\\UTIL", 1}, {"Games", "D:\\FILES\\GAMES\\", 2}, {"Last", "D:\\FILES\\GAMES\\", 2}}},
        Case{"LastAreaEndBeforeCtrlZKeepsItsBlock", "AREABEGIN\r\nNAME Last\r\nAREAEND\x1a", {{"Last", "", 0}}},
        // The rest of an over-long line is dropped, never read as a line that
        // would here close a block that is not open.
        Case{"LongCommentIsOneComment", ";" + std::string(1021, '-') + " AREAEND\n" + kExample, kExampleAreas}),
    [](const ::testing::TestParamInfo<Case>& test) { return std::string(test.param.name); });

// One file that must be refused. The line number and keyword count only for valueTooLong; block
// errors are returned without them, so those cases carry 0 and an empty keyword that nothing
// compares.
struct ErrorCase {
  const char* name;
  std::string bytes;
  ReadStatus::Kind kind;
  std::size_t lineNumber;
  std::string keyword;
};

// Failures name the case, not its bytes.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class AreaFileErrors : public ::testing::TestWithParam<ErrorCase> {};

// The list goes in with one area and must come out with just that one. This holds because the
// reader collects blocks in a list of its own and appends them only after the whole file has been
// read.
TEST_P(AreaFileErrors, RefusesTheFile) {
  const ErrorCase& c = GetParam();
  tarvick::testing::TempDir dir;
  auto path = dir.write("File_Areas", c.bytes);
  // Areas of the blocks before the fault are not appended.
  AreaList list{AreaRecord{.downloadPath = "D:\\KEEP", .name = "Keep", .number = 9}};
  Output out;
  // Taken after the output capture is set up, so that the capture's own file counts on both sides.
  // The reader returns from the middle of its loop on these files, and the comparison shows that
  // the file is closed on that path too.
  std::size_t before = openDescriptors();
  ReadStatus status = readAreaFile(path.string(), list, out.file());
  EXPECT_EQ(openDescriptors(), before);
  EXPECT_EQ(status.kind, c.kind);
  if (c.kind == ReadStatus::Kind::valueTooLong) {
    EXPECT_EQ(status.lineNumber, c.lineNumber);
    EXPECT_EQ(status.keyword, c.keyword);
  }
  // Must stop the test on failure, because the next line indexes the list.
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "Keep");
  // The driver prints the fatal end; the reader has said only where it is.
  EXPECT_EQ(out.text(), kParsing);
}

using Kind = ReadStatus::Kind;

INSTANTIATE_TEST_SUITE_P(
    Files, AreaFileErrors,
    ::testing::Values(
        ErrorCase{"BeginInsideABlock", kExample + "AREABEGIN\nNAME A\nAREABEGIN\nAREAEND\n", Kind::blockError, 0, ""},
        ErrorCase{"EndBeforeAnyBegin", "NAME A\nAREAEND\nAREABEGIN\nAREAEND\n", Kind::blockError, 0, ""},
        ErrorCase{"EndTwice", "AREABEGIN\nAREAEND\nAREAEND\n", Kind::blockError, 0, ""},
        ErrorCase{"LowerCaseEndLeavesTheBlockOpen", "AREABEGIN\nNAME A\nareaend\nAREABEGIN\nNAME B\nAREAEND\n",
                  Kind::blockError, 0, ""},
        ErrorCase{"NameTooLong", "; c\n\r\nAREABEGIN\r\nNAME " + std::string(256, 'n') + "\r\nAREAEND\r\n",
                  Kind::valueTooLong, 4, "NAME"},
        ErrorCase{"DownloadPathTooLong", kExample + "\nDLPATH " + std::string(260, 'p') + "\n", Kind::valueTooLong,
                  14, "DLPATH"},
        ErrorCase{"OverlongPathCutByTheLineStillRefused", "DLPATH " + std::string(2000, 'p') + "\n",
                  Kind::valueTooLong, 1, "DLPATH"}),
    [](const ::testing::TestParamInfo<ErrorCase>& test) { return std::string(test.param.name); });

TEST(AreaFile, CannotOpenPrintsOnlyTheProgressText) {
  tarvick::testing::TempDir dir;
  // Two ways to fail: a name that does not exist, and the directory itself, which must count as a
  // file that cannot be opened and not as an empty one.
  for (const std::string& path : {(dir.path() / "missing").string(), dir.str()}) {
    AreaList list;
    Output out;
    EXPECT_EQ(readAreaFile(path, list, out.file()).kind, ReadStatus::Kind::cannotOpen) << path;
    EXPECT_EQ(out.text(), kParsing) << path;
    EXPECT_TRUE(list.empty());
  }
}

// New areas go behind those already in the list, in file order, so several files can be read into
// one list.
TEST(AreaFile, AppendsToTheGivenList) {
  tarvick::testing::TempDir dir;
  auto path = dir.write("File_Areas", kExample);
  AreaList list{AreaRecord{.downloadPath = "D:\\FIRST", .name = "First", .number = 9}};
  Output out;
  ASSERT_TRUE(readAreaFile(path.string(), list, out.file()).ok());
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].name, "First");
  EXPECT_EQ(list[1].name, "Utilities");
  EXPECT_EQ(list[2].downloadPath, "D:\\FILES\\GAMES\\");
}

// The value of one of fsys's own lines (and its line) per area, as the
// reader keeps them from `bytes`; the import prints what it always does,
// and its list of keywords knows none of them.
using LineValues = std::vector<std::pair<std::string, std::size_t>>;
// The two member pointers choose which value and line number to compare, so one body serves all
// three keywords. It returns void because ASSERT_TRUE needs that; a failed assertion leaves only
// this helper, not the test that called it.
void expectLineValues(const std::string& bytes, const char* keyword, const LineValues& expected,
                      std::string AreaRecord::*value, std::size_t AreaRecord::*line) {
  tarvick::testing::TempDir dir;
  auto path = dir.write("File_Areas", bytes);
  AreaList list;
  Output out;
  ASSERT_TRUE(readAreaFile(path.string(), list, out.file()).ok());
  LineValues read;
  for (const AreaRecord& area : list) read.emplace_back(area.*value, area.*line);
  EXPECT_EQ(read, expected);
  EXPECT_EQ(out.text(), kParsing);
  // With -1 the keyword falls into the default branch of the reader's switch, where these values
  // are picked up. Adding it to the keyword table would bypass that branch.
  EXPECT_EQ(lookupAreaKeyword(keyword), -1);
}

// The code page follows the grammar of the other values: pending from block
// to block, overwritten within one, its line kept for the messages about
// it; the import's own list of keywords does not know it.
struct CodePageCase {
  const char* name;
  std::string bytes;
  std::vector<std::pair<std::string, std::size_t>> codePages;  // value and line, per area
};

void PrintTo(const CodePageCase& c, std::ostream* os) { *os << c.name; }

class AreaFileCodePages : public ::testing::TestWithParam<CodePageCase> {};

// Value and line number are compared as a pair, since an inherited code page must still point to
// the line that set it.
TEST_P(AreaFileCodePages, KeepsTheLastValueOfEachBlock) {
  const CodePageCase& c = GetParam();
  expectLineValues(c.bytes, "CODEPAGE", c.codePages, &AreaRecord::codePage, &AreaRecord::codePageLine);
}

INSTANTIATE_TEST_SUITE_P(
    Files, AreaFileCodePages,
    ::testing::Values(
        CodePageCase{"NoneGiven", kExample, {{"", 0}, {"", 0}}},
        CodePageCase{"OneLineBeforeTheFirstBlockSetsTheWholeBoard", "CODEPAGE cp866\n" + kExample,
                     {{"cp866", 1}, {"cp866", 1}}},
        CodePageCase{"ABlockOfItsOwnAndTheNextTakesItOver",
                     "AREABEGIN\nCODEPAGE cp850\nAREAEND\nAREABEGIN\nAREAEND\n"
                     "AREABEGIN\nCODEPAGE koi8-r extra words\nCODEPAGE cp1251\nAREAEND\n",
                     {{"cp850", 2}, {"cp850", 2}, {"cp1251", 8}}},
        CodePageCase{"WithoutAValueTheEarlierStands", "CODEPAGE cp852\nAREABEGIN\nCODEPAGE\nAREAEND\n",
                     {{"cp852", 1}}},
        CodePageCase{"KeptAsWrittenEvenWhenUnknown", "AREABEGIN\nCODEPAGE ebcdic\nAREAEND\n", {{"ebcdic", 2}}},
        CodePageCase{"LowerCaseKeywordIsNone", "AREABEGIN\ncodepage cp866\nAREAEND\n", {{"", 0}}}),
    [](const ::testing::TestParamInfo<CodePageCase>& test) { return std::string(test.param.name); });

// The echo tag belongs to the block that names it: unlike the other values
// it is not carried on to the next block, and a line outside every block
// tags nothing.
struct EchoTagCase {
  const char* name;
  std::string bytes;
  std::vector<std::pair<std::string, std::size_t>> tags;  // value and line, per area
};

void PrintTo(const EchoTagCase& c, std::ostream* os) { *os << c.name; }

class AreaFileEchoTags : public ::testing::TestWithParam<EchoTagCase> {};

TEST_P(AreaFileEchoTags, BelongToTheirBlock) {
  const EchoTagCase& c = GetParam();
  expectLineValues(c.bytes, "TAG", c.tags, &AreaRecord::echoTag, &AreaRecord::echoTagLine);
}

INSTANTIATE_TEST_SUITE_P(
    Files, AreaFileEchoTags,
    ::testing::Values(
        EchoTagCase{"NoneGiven", kExample, {{"", 0}, {"", 0}}},
        EchoTagCase{"NotCarriedToTheNextBlock", "AREABEGIN\r\nTAG NODEDIFF\r\nAREAEND\r\nAREABEGIN\r\nAREAEND\r\n",
                    {{"NODEDIFF", 2}, {"", 0}}},
        EchoTagCase{"OutsideABlockTagsNothing", "TAG FSX_NODE\nAREABEGIN\nAREAEND\nTAG LATE\n", {{"", 0}}},
        EchoTagCase{"TheLastOfTheBlockAndItsFirstWord", "AREABEGIN\nTAG ONE\nTAG two words\nTAG\nAREAEND\n",
                    {{"two", 3}}},
        EchoTagCase{"KeptInItsCase", "AREABEGIN\nTAG FsxNet_Pics\nAREAEND\n", {{"FsxNet_Pics", 2}}},
        EchoTagCase{"LowerCaseKeywordIsNone", "AREABEGIN\ntag NODEDIFF\nAREAEND\n", {{"", 0}}}),
    [](const ::testing::TestParamInfo<EchoTagCase>& test) { return std::string(test.param.name); });

// An area's own parameter file belongs to its block alone: not carried to
// the next block, not taken from outside one, refused when too long to be
// the path meant.
struct ParamsCase {
  const char* name;
  std::string bytes;
  std::vector<std::pair<std::string, std::size_t>> parameterFiles;  // value and line, per area
};

void PrintTo(const ParamsCase& c, std::ostream* os) { *os << c.name; }

class AreaFileParams : public ::testing::TestWithParam<ParamsCase> {};

TEST_P(AreaFileParams, BelongsToItsOwnBlock) {
  const ParamsCase& c = GetParam();
  expectLineValues(c.bytes, "PARAMS", c.parameterFiles, &AreaRecord::parameterFile, &AreaRecord::parameterFileLine);
}

INSTANTIATE_TEST_SUITE_P(
    Files, AreaFileParams,
    ::testing::Values(
        ParamsCase{"NoneGiven", kExample, {{"", 0}, {"", 0}}},
        ParamsCase{"NotCarriedToTheNextBlock",
                   "AREABEGIN\nPARAMS cd1.prm\nAREAEND\nAREABEGIN\nAREAEND\n"
                   "AREABEGIN\nPARAMS cd2.prm\nPARAMS cd3\\x.prm more\nAREAEND\n",
                   {{"cd1.prm", 2}, {"", 0}, {"cd3\\x.prm", 8}}},
        ParamsCase{"OutsideABlockNamesNone", "PARAMS all.prm\nAREABEGIN\nAREAEND\nPARAMS late.prm\n",
                   {{"", 0}}},
        ParamsCase{"WithoutAValueNone", "AREABEGIN\nPARAMS\nAREAEND\n", {{"", 0}}},
        ParamsCase{"LowerCaseKeywordIsNone", "AREABEGIN\nparams cd1.prm\nAREAEND\n", {{"", 0}}}),
    [](const ::testing::TestParamInfo<ParamsCase>& test) { return std::string(test.param.name); });

TEST(AreaFile, ParamsPathLongerThanAPathIsRefused) {
  tarvick::testing::TempDir dir;
  auto path = dir.write("File_Areas", "AREABEGIN\nNAME One\nAREAEND\nAREABEGIN\nPARAMS " + std::string(260, 'p') +
                                          "\nAREAEND\n");
  AreaList list;
  Output out;
  ReadStatus status = readAreaFile(path.string(), list, out.file());
  EXPECT_EQ(status.kind, ReadStatus::Kind::valueTooLong);
  EXPECT_EQ(status.lineNumber, 5u);
  EXPECT_EQ(status.keyword, "PARAMS");
  EXPECT_TRUE(list.empty());
}

// The numbers are positions in areaKeywords and must agree with the AreaKeyword values the reader
// switches on, so reordering the table alone would send lines to the wrong case. Only whole words
// in the same case match. The empty word gives -1 because the search stops at the table's empty
// end entry before comparing it, and so a line of blanks is ignored.
TEST(AreaFile, LookupInTableOrder) {
  const std::pair<const char*, int> cases[] = {
      {"AREABEGIN", 0}, {"NAME", 1},      {"DLPATH", 2},  {"NUMBER", 3},      {"AREAEND", 4},
      {"", -1},         {"AREAEN", -1},   {"areaend", -1}, {"AREAENDX", -1},  {"FDESCSTART", -1},
  };
  for (const auto& [word, index] : cases) EXPECT_EQ(lookupAreaKeyword(word), index) << word;
}

}  // namespace
}  // namespace tarvick
