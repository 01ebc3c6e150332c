/*
 * Checks how a parameter file turns into column settings and messages. Each table case carries raw
 * file bytes, which `readBytes` writes to a temporary file and passes through `readParameterFile`;
 * the resulting settings are then compared field by field and the printed text as a whole.
 * Separate tests cover a path that cannot be opened, the release of the file descriptor and the
 * keyword lookup by itself. Every read starts from fresh settings and its own directory, so cases
 * do not depend on each other's order.
 */
#include "board/parameter_file.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <ostream>
#include <string>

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

// Spelled out here rather than shared with the reader, so a changed wording, down to its spelling
// and leading line feed, fails the cases.
const std::string kParsing = "\nparsing config-file ... ";
const std::string kUnknown = "\nuknown keyword in configfile-line";
// A `std::string`, so that a case expecting several messages can join them with `+`.
const std::string kBadSource = kBadDateSource;

using Output = testing::CapturedOutput;
using testing::openDescriptors;

// Holds copies of all that a read leaves behind, since the file and the captured output end with
// `readBytes`.
struct ReadResult {
  ReadStatus status;
  Settings settings;
  std::string printed;
};

// `dir` has to outlive the read, because the file lies in it. The settings start at their
// defaults, so a field that no line sets can be told from one that was set.
ReadResult readBytes(const std::string& bytes) {
  tarvick::testing::TempDir dir;
  auto path = dir.write("tarvick.prm", bytes);
  ReadResult run;
  // A marker no keyword can set; the cases check that it survives the read.
  run.settings.areaFilePath = "File_Areas";
  run.settings.parameterFilePath = path.string();
  Output out;
  run.status = readParameterFile(path.string(), run.settings, out.file());
  run.printed = out.text();
  return run;
}

// Comparing one field at a time makes a failure name the column that differs. A new keyword's
// field has to be added here, or no case notices a wrong value in it. The two paths are left out,
// as the expected records do not set them.
void expectSameColumns(const Settings& actual, const Settings& expected) {
  EXPECT_EQ(actual.fileNameStart, expected.fileNameStart);
  EXPECT_EQ(actual.fileNameLength, expected.fileNameLength);
  EXPECT_EQ(actual.downloadCounterStart, expected.downloadCounterStart);
  EXPECT_EQ(actual.downloadCounterLength, expected.downloadCounterLength);
  EXPECT_EQ(actual.uploaderNameStart, expected.uploaderNameStart);
  EXPECT_EQ(actual.uploaderNameLength, expected.uploaderNameLength);
  EXPECT_EQ(actual.fileDateStart, expected.fileDateStart);
  EXPECT_EQ(actual.fileDateFormat, expected.fileDateFormat);
  EXPECT_EQ(actual.fileDescriptionStart, expected.fileDescriptionStart);
  EXPECT_EQ(actual.descriptionContinuationColumn, expected.descriptionContinuationColumn);
  EXPECT_EQ(actual.fileDateSource, expected.fileDateSource);
}

struct Case {
  const char* name;
  // Where a hex escape is followed by a letter from A to F, the literal is split, as in "\x1a"
  // "FDESCSTART"; otherwise the letters F, D and E would be read as part of the escape.
  std::string bytes;
  Settings expected;
  std::string messages;  // printed after the progress text
};

// Failures name the case, not its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ParameterFileCases : public ::testing::TestWithParam<Case> {};

// The status is ok in every case: unknown keywords and unusable values only print or are passed
// over, and the read goes on to the next line.
TEST_P(ParameterFileCases, SetsTheColumnsAndPrints) {
  const Case& c = GetParam();
  ReadResult run = readBytes(c.bytes);
  EXPECT_TRUE(run.status.ok());
  expectSameColumns(run.settings, c.expected);
  EXPECT_EQ(run.settings.areaFilePath, "File_Areas");
  // Compares the whole output, so an unexpected message fails a case just as a missing one does.
  EXPECT_EQ(run.printed, kParsing + c.messages);
}

const std::string kExample =
    "; column layout of this board's FILES.BBS\n"
    "FILENAMESTART 1\n"
    "FILENAMELEN 12\n"
    "DLCOUNTERSTART 15\n"
    "DLCOUNTERLEN 4\n"
    "FDESCSTART 20\n"
    "FDATEFORMAT MM-DD-YY\n";

// Designated initializers must keep the order in which `Settings` declares its fields, which is
// why the date format stands before the description start, unlike in the text above.
const Settings kExampleValues{.fileNameStart = 1,
                              .fileNameLength = 12,
                              .downloadCounterStart = 15,
                              .downloadCounterLength = 4,
                              .fileDateFormat = "MM-DD-YY",
                              .fileDescriptionStart = 20};

using testing::withCrLf;

// Names serve as test names, so they must be unique and made of letters and digits. In
// "DecimalValues", `abc` puts 5 back to the default, `12x` gives 12, and values beyond 32 bits
// stop at the limits. In the long comment, 78 characters precede FILENAMESTART, so a reader that
// split the line there would set it to 9. In the last case the keyword and 68 blanks fill 78
// characters; the 31 is cut off, leaving a keyword without a value, and 20 stands.
INSTANTIATE_TEST_SUITE_P(
    Files, ParameterFileCases,
    ::testing::Values(
        Case{"Example", kExample, kExampleValues, ""},
        Case{"ExampleWithCrLf", withCrLf(kExample), kExampleValues, ""},
        // As editors save UTF-8: the mark is no part of the first keyword.
        Case{"ExampleSavedWithAByteOrderMark", "\xEF\xBB\xBF" + withCrLf(kExample), kExampleValues, ""},
        Case{"ExampleWithCtrlZAfterIt", withCrLf(kExample) + "\x1a" "FDESCSTART 99\r\n", kExampleValues, ""},
        Case{"EmptyFile", "", {}, ""},
        Case{"CommentsAndEmptyLinesOnly", ";a\n\n;FDESCSTART 20\r\n\r\n", {}, ""},
        Case{"LaterLineOverwrites", "FILENAMESTART 5\nFDESCSTART 3\nFILENAMESTART 7\n",
             {.fileNameStart = 7, .fileDescriptionStart = 3}, ""},
        Case{"BlanksBeforeKeywordAndBetweenWords", "   FDESCSTART     20\n", {.fileDescriptionStart = 20}, ""},
        Case{"FurtherWordsIgnored", "FDESCSTART 20 the description column\n", {.fileDescriptionStart = 20}, ""},
        Case{"CommentOnlyInFirstColumn", "  ; not a comment\nFDESCSTART 20\n", {.fileDescriptionStart = 20},
             kUnknown},
        Case{"TabJoinsKeywordAndValue", "FDESCSTART\t20\n", {}, kUnknown},
        Case{"TabInsideValueEndsTheDigits", "FDESCSTART 2\t0\n", {.fileDescriptionStart = 2}, ""},
        Case{"CaseMatters", "fdescstart 20\nFDESCSTART=20\nFdescStart 20\n", {}, kUnknown + kUnknown + kUnknown},
        Case{"OneMessagePerUnknownLine", "BOGUS 1\nFILENAMELEN 12\nBOGUS\n", {.fileNameLength = 12},
             kUnknown + kUnknown},
        Case{"DecimalValues", "FILENAMESTART 5\nFILENAMESTART abc\nFILENAMELEN 12x\nFDESCSTART -3\n"
                              "DLCOUNTERSTART +4\nDLCOUNTERLEN 99999999999\nULNAMESTART -99999999999\n",
             {.fileNameLength = 12,
              .downloadCounterStart = 4,
              .downloadCounterLength = std::numeric_limits<std::int32_t>::max(),
              .uploaderNameStart = std::numeric_limits<std::int32_t>::min(),
              .fileDescriptionStart = -3},
             ""},
        Case{"KeywordsNothingReadsAreAccepted", "ULNAMESTART 30\nULNAMELEN 20\nFDATESTART 50\nFDATEFORMAT DD.MM.YYYY\n",
             {.uploaderNameStart = 30,
              .uploaderNameLength = 20,
              .fileDateStart = 50,
              .fileDateFormat = "DD.MM.YYYY"},
             ""},
        Case{"LongDateFormatCutToTen", "FDATEFORMAT YYYY-MM-DD-hh:mm\n",
             {.fileDateFormat = "YYYY-MM-DD"}, ""},
        Case{"ShorterDateFormatReplacesLonger", "FDATEFORMAT DD.MM.YYYY\nFDATEFORMAT YYMMDD\n",
             {.fileDateFormat = "YYMMDD"}, ""},
        Case{"KeywordWithoutValueChangesNothing",
             "FDESCSTART 20\nFDESCSTART\nFDESCSTART   \nFDATEFORMAT MM-DD-YY\nFDATEFORMAT\nFDATEFORMAT  \r\n",
             {.fileDateFormat = "MM-DD-YY", .fileDescriptionStart = 20}, ""},
        Case{"UnknownKeywordWithoutValueStillComplains", "BOGUS\n", {}, kUnknown},
        Case{"ContinuationColumn", "FDESCSTART 20\nFDESCCONT 14 the marker column\n",
             {.fileDescriptionStart = 20, .descriptionContinuationColumn = 14}, ""},
        Case{"ContinuationColumnIsANumberLikeTheOthers", "FDESCCONT 14\nFDESCCONT x\nfdesccont 3\n", {},
             kUnknown},
        Case{"DateSourceModified", "FDATESOURCE MODIFIED because the board was restored\n",
             {.fileDateSource = FileDateSource::modified}, ""},
        Case{"DateSourceInAnyCaseLaterLineWins", "FDATESOURCE modified\nFDATESOURCE Created\nFDATESOURCE MoDiFiEd\n",
             {.fileDateSource = FileDateSource::modified}, ""},
        Case{"DateSourceUnknownValueKeepsTheEarlierOne",
             "FDATESOURCE MODIFIED\nFDATESOURCE MTIME\nFDATESOURCE MODIFIEDX\nFDATESOURCE\nFDATESOURCE 1\n",
             {.fileDateSource = FileDateSource::modified}, kBadSource + kBadSource + kBadSource},
        Case{"DateSourceKeywordHasCaseLikeTheOthers", "fdatesource MODIFIED\n", {}, kUnknown},
        Case{"BlanksOnlyLineIsSkipped", "   \n \r\nFDESCSTART 20\n", {.fileDescriptionStart = 20}, ""},
        Case{"CrInsideValueVanishes", "FDESCSTART 2\r0\r\n", {.fileDescriptionStart = 20}, ""},
        Case{"LastLineWithoutLineFeedKeepsItsLastDigit", "FILENAMESTART 1\nFDESCSTART 20",
             {.fileNameStart = 1, .fileDescriptionStart = 20}, ""},
        Case{"LastLineEndedByCtrlZKeepsItsLastDigit", "FDESCSTART 20\x1a", {.fileDescriptionStart = 20}, ""},
        Case{"LongCommentIsOneComment", ";" + std::string(77, '-') + " FILENAMESTART 9 " + std::string(5, '-') +
                                            "\nFDESCSTART 20\n",
             {.fileDescriptionStart = 20}, ""},
        Case{"LongKeywordLineKeepsItsStart", "FDESCSTART 20 " + std::string(100, '=') + "\n",
             {.fileDescriptionStart = 20}, ""},
        Case{"ValueBeyondTheLineCapacityIsLost",
             "FDESCSTART 20\nFDESCSTART" + std::string(68, ' ') + "31\n", {.fileDescriptionStart = 20}, "" }),
    [](const ::testing::TestParamInfo<Case>& test) { return std::string(test.param.name); });

// Covers a missing file and a directory, which the reader refuses because it is no regular file.
// The progress text is printed before the open is tried, so it appears even then, and a value set
// earlier stays as it was.
TEST(ParameterFile, CannotOpenPrintsOnlyTheProgressText) {
  tarvick::testing::TempDir dir;
  for (const std::string& path : {(dir.path() / "missing.prm").string(), dir.str()}) {
    Settings settings{.fileNameStart = 3};
    Output out;
    ReadStatus status = readParameterFile(path, settings, out.file());
    EXPECT_EQ(status.kind, ReadStatus::Kind::cannotOpen) << path;
    EXPECT_EQ(out.text(), kParsing) << path;
    EXPECT_EQ(settings.fileNameStart, 3);
  }
}

// Counts relative to the start, so descriptors the process already held do not matter. The reader
// closes its file when it goes out of scope, so nothing may remain once `readBytes` has returned.
TEST(ParameterFile, ClosesItsFile) {
  std::size_t before = openDescriptors();
  ReadResult run = readBytes(kExample);
  EXPECT_TRUE(run.status.ok());
  EXPECT_EQ(openDescriptors(), before);
}

// These positions also select the field to set, with 7 and 10 treated apart as date format and
// date source, so a keyword inserted mid-table would shift values into the wrong fields. The empty
// word gives -1 because an empty entry ends the table. The match is exact: a shortened,
// lengthened, lower-case or blank-led keyword is not found.
TEST(ParameterFile, LookupInTableOrder) {
  const std::pair<const char*, int> cases[] = {
      {"FILENAMESTART", 0}, {"FILENAMELEN", 1}, {"DLCOUNTERSTART", 2}, {"DLCOUNTERLEN", 3},
      {"ULNAMESTART", 4},   {"ULNAMELEN", 5},   {"FDATESTART", 6},     {"FDATEFORMAT", 7},
      {"FDESCSTART", 8},    {"FDESCCONT", 9},   {"", -1},              {"FDESCSTAR", -1},
      {"FDESCSTARTX", -1},  {"fdescstart", -1}, {"AREABEGIN", -1},     {" FDESCSTART", -1},
      {"fdesccont", -1},    {"FDESCCONTINUE", -1}, {"FDATESOURCE", 10}, {"FDATESOURCES", -1},
  };
  for (const auto& [word, index] : cases) EXPECT_EQ(lookupParameterKeyword(word), index) << word;
}

}  // namespace
}  // namespace tarvick
