#include "listing/listing_files_bbs.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "board/continuation_lines.h"
#include "board/listing_fields.h"
#include "board/reflow.h"
#include "fsys_tool_test_support.h"

namespace tarvick::fsys_tool {
namespace {

Settings demoSettings() { return testing::demoListingSettings(); }

FilesBbsLayout layoutOf(const Settings& settings) {
  std::string why;
  auto layout = filesBbsLayout(settings, why);
  EXPECT_TRUE(layout) << why;
  return layout.value_or(FilesBbsLayout{});
}

fsys::FileRecord record(std::string name, std::int64_t downloads,
                        std::optional<std::string> description) {
  fsys::FileRecord f;
  f.name = std::move(name);
  f.downloads = downloads;
  f.description = std::move(description);
  return f;
}

std::string firstLineOf(const std::string& lines) { return lines.substr(0, lines.find('\n')); }

TEST(FilesBbsEntry, TheBoardsColumns) {
  auto entry = filesBbsEntry(record("PKZ204G.EXE", 42, "PKZIP-compatible archiver."),
                             layoutOf(demoSettings()));
  EXPECT_TRUE(entry.listed);
  EXPECT_TRUE(entry.problems.empty());
  EXPECT_EQ(entry.lines, "PKZ204G.EXE  [ 42] PKZIP-compatible archiver.\n");
  // No description: the line ends after the counter, with no trailing blanks.
  EXPECT_EQ(filesBbsEntry(record("A.ZIP", 0, std::nullopt), layoutOf(demoSettings())).lines,
            "A.ZIP        [  0]\n");
}

// What the import reads back from a written line, with its own field
// cutting and description breaking, must be the record: a table of records
// that differ only in data.
struct ReadBackCase {
  const char* label;
  std::string name;
  std::int64_t downloads;
  std::string description;  // as the import stored it
  Settings settings;
};
void PrintTo(const ReadBackCase& c, std::ostream* out) { *out << c.label; }

Settings columns(int nameStart, int nameLength, int counterStart, int counterLength,
                 int descriptionStart) {
  Settings s;
  s.fileNameStart = nameStart;
  s.fileNameLength = nameLength;
  s.downloadCounterStart = counterStart;
  s.downloadCounterLength = counterLength;
  s.fileDescriptionStart = descriptionStart;
  return s;
}

class FilesBbsReadBack : public ::testing::TestWithParam<ReadBackCase> {};

TEST_P(FilesBbsReadBack, TheImportReadsTheRecordBack) {
  const ReadBackCase& c = GetParam();
  auto entry = filesBbsEntry(record(c.name, c.downloads, c.description), layoutOf(c.settings));
  ASSERT_TRUE(entry.listed);
  EXPECT_TRUE(entry.problems.empty()) << entry.problems.front();
  ASSERT_EQ(entry.lines.find('\n'), entry.lines.size() - 1) << "one line: " << entry.lines;
  std::string line = firstLineOf(entry.lines);
  EXPECT_EQ(listingFileName(line, c.settings), c.name);
  if (c.settings.downloadCounterStart) {
    EXPECT_EQ(listingDownloadCount(line, c.settings), c.downloads);
  }
  EXPECT_EQ(reflowDescription(listingDescription(line, c.settings)), c.description);
}

std::string longText() {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "word" + std::to_string(i) + " ";
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Records, FilesBbsReadBack,
    ::testing::Values(
        ReadBackCase{"Short", "UTIL.ZIP", 7, "A small tool.", demoSettings()},
        // Stored as the import breaks it: line feeds after 60, 120... characters.
        ReadBackCase{"Broken", "LONG.ZIP", 120, reflowDescription(longText()), demoSettings()},
        ReadBackCase{"AWordOver60", "W.ZIP", 1,
                     reflowDescription(std::string(130, 'x') + " tail"), demoSettings()},
        ReadBackCase{"Cp437Bytes", "GAME\x82.ZIP", 3, "\xC9\xCD\xBB box \x82t\xE9", demoSettings()},
        ReadBackCase{"Punctuation", "A&B.ZIP", 0, "<script>alert(\"x\")</script> & 'q'",
                     demoSettings()},
        ReadBackCase{"EmptyDescription", "E.ZIP", 5, "", demoSettings()},
        ReadBackCase{"NameFillsItsColumns", "ABCDEFGH.ZIP", 999, "Full.", demoSettings()},
        // One digit more than the brackets hold: the closing bracket goes.
        ReadBackCase{"FourDigits", "F.ZIP", 1234, "Popular.", demoSettings()},
        ReadBackCase{"Negative", "N.ZIP", -5, "Odd count.", demoSettings()},
        ReadBackCase{"CounterFirst", "C.ZIP", 12, "Counter before the name.",
                     columns(7, 12, 1, 5, 21)},
        ReadBackCase{"NoCounterColumn", "NC.ZIP", 0, "No counter.", columns(1, 12, 0, 0, 14)},
        ReadBackCase{"NameNotInColumnOne", "X.ZIP", 2, "Indented.", columns(3, 14, 18, 6, 25)}),
    [](const ::testing::TestParamInfo<ReadBackCase>& c) { return std::string(c.param.label); });

TEST(FilesBbsEntry, WhatAListingCannotCarryIsReported) {
  FilesBbsLayout layout = layoutOf(demoSettings());
  struct Case {
    fsys::FileRecord file;
    bool listed;
    const char* problem;
  } cases[] = {
      {record("TOOLONGNAME1.ZIP", 1, "x"), false, "longer than the 12 name columns"},
      {record("", 1, "x"), false, "has no name"},
      {record("TRAIL.ZIP ", 1, "x"), false, "ends in a blank"},
      {record("A\rB.ZIP", 1, "x"), false, "carriage return"},
      {record("BIG.ZIP", 123456, "x"), true, "written as 9999"},
      {record("CR.ZIP", 1, "one\rtwo\x1a three"), true, "written as a blank"},
  };
  for (const Case& c : cases) {
    auto entry = filesBbsEntry(c.file, layout);
    EXPECT_EQ(entry.listed, c.listed) << *c.file.name;
    ASSERT_EQ(entry.problems.size(), 1u) << *c.file.name;
    EXPECT_NE(entry.problems.front().find(c.problem), std::string::npos) << entry.problems.front();
    if (!c.listed) {
      EXPECT_EQ(entry.lines, "");
    }
  }
  EXPECT_EQ(filesBbsEntry(record("BIG.ZIP", 123456, "x"), layout).lines, "BIG.ZIP      [9999 x\n");
  EXPECT_EQ(filesBbsEntry(record("CR.ZIP", 1, "one\rtwo\x1a three"), layout).lines,
            "CR.ZIP       [  1] one two  three\n");
}

TEST(FilesBbsEntry, WrapBreaksTheDescriptionOntoContinuationLines) {
  FilesBbsLayout layout = layoutOf(demoSettings());
  auto entry = filesBbsEntry(
      record("PKZ204G.EXE", 42,
             "PKZIP-compatible archiver, version 2.04g. Creates and extracts ZIP archives\n"
             " with long options.\nSecond stored line"),
      layout, 60);
  EXPECT_TRUE(entry.problems.empty());
  EXPECT_EQ(entry.lines,
            "PKZ204G.EXE  [ 42] PKZIP-compatible archiver, version 2.04g.\n"
            "             |     Creates and extracts ZIP archives with\n"
            "             |     long options. Second stored line\n");
  // The continuation lines name no file for the import.
  std::string rest = entry.lines.substr(entry.lines.find('\n') + 1);
  for (std::size_t at = 0; at < rest.size(); at = rest.find('\n', at) + 1) {
    std::string line = rest.substr(at, rest.find('\n', at) - at);
    EXPECT_LE(line.size(), 60u) << line;
    EXPECT_EQ(listingFileName(line, demoSettings()), "") << line;
  }
  // Without a counter column the marker takes the first free column.
  auto bare = filesBbsEntry(record("A.ZIP", 0, "one two three four five six"),
                            layoutOf(columns(1, 12, 0, 0, 15)), 25);
  EXPECT_EQ(bare.lines,
            "A.ZIP         one two\n"
            "            | three four\n"
            "            | five six\n");
}

// A wrapped entry read as the import's description pass reads it with
// FDESCCONT at continuationColumn(): the file's own line gives the field,
// each continuation line adds its text, and the field is reflowed. The
// words come back whatever the columns and wherever the lines broke, so
// the stored description does too.
TEST(FilesBbsEntry, WrappedLinesReadBackWithTheContinuationColumn) {
  std::string nearLimit;
  for (int k = 0; nearLimit.size() < 1100; ++k) nearLimit += "word" + std::to_string(k) + " ";
  const std::string descriptions[] = {
      "PKZIP-compatible archiver, version 2.04g. Creates and extracts ZIP archives, with "
      "long command-line options.",
      // Words that the import would lose first on a continuation line.
      "one \ttwo three \tfour five \tsix seven \teight nine \tten eleven \ttwelve thirteen \tfourteen",
      "one +two three |four five + six | seven +eight nine |ten eleven + twelve thirteen | end",
      nearLimit,
  };
  struct Layout {
    const char* name;
    Settings settings;
    std::size_t column;  // where the continuation text is read from
  } layouts[] = {
      {"counter after the name", columns(1, 12, 14, 5, 20), 14},
      {"counter before the name", columns(7, 12, 1, 5, 21), 19},
      {"no counter", columns(1, 12, 0, 0, 15), 13},
      {"no room for a marker", columns(1, 12, 0, 0, 13), 13},
  };
  for (const Layout& l : layouts) {
    FilesBbsLayout layout = layoutOf(l.settings);
    EXPECT_EQ(continuationColumn(layout), l.column) << l.name;
    for (const std::string& description : descriptions) {
      const std::string stored = reflowDescription(description);
      for (std::size_t wrap : {minimumWrapColumn(layout), std::size_t{45}, std::size_t{79}}) {
        SCOPED_TRACE(std::string(l.name) + ", --wrap " + std::to_string(wrap) + ": " +
                     description.substr(0, 30));
        FilesBbsEntry entry = filesBbsEntry(record("A.ZIP", 7, stored), layout, wrap);
        ASSERT_TRUE(entry.listed);
        EXPECT_TRUE(entry.problems.empty());
        std::vector<std::string> lines;
        for (std::size_t at = 0; at < entry.lines.size(); at = entry.lines.find('\n', at) + 1)
          lines.push_back(entry.lines.substr(at, entry.lines.find('\n', at) - at));
        ASSERT_GT(lines.size(), 1u) << entry.lines;
        EXPECT_EQ(listingFileName(lines.front(), l.settings), "A.ZIP");
        for (std::size_t k = 1; k < lines.size(); ++k)
          EXPECT_EQ(listingFileName(lines[k], l.settings), "") << lines[k];
        // Every FDESCCONT up to past the description column: the ones
        // readsContinuationsBack() names give the description back, and
        // no other one does.
        for (std::int32_t column = 0; column <= static_cast<std::int32_t>(layout.descriptionStart) + 1;
             ++column) {
          bool readBack = !continuationText(lines.front(), column);
          std::string field(listingDescription(lines.front(), l.settings));
          for (std::size_t k = 1; k < lines.size() && readBack; ++k) {
            std::optional<std::string_view> text = continuationText(lines[k], column);
            if (text)
              appendContinuation(field, *text);
            else
              readBack = false;
          }
          readBack = readBack && reflowDescription(field) == stored;
          EXPECT_EQ(readBack, readsContinuationsBack(layout, column))
              << "FDESCCONT " << column << "\n" << entry.lines;
        }
      }
    }
  }
}

// A description its author laid out (a FILE_ID.DIZ that fsys diz took)
// keeps its lines where the import reads continuation lines: each further
// line is one, the marker in the FDESCCONT column, and the import reads
// the same words back. Without FDESCCONT, for the breaks the import gives
// a text itself, and for a line the import would not read back whole, the
// description stays on the file's line.
TEST(FilesBbsEntry, ADescriptionLaidOutByItsAuthorKeepsItsLinesWithAContinuationColumn) {
  const std::string diz = "HEXVIEW 3.0 - file viewer\n  * hex and ASCII side by side\n  * jumps to any offset";
  const std::string imported = reflowDescription(
      "A description long enough that the import breaks it into several lines, at sixty and at one "
      "hundred and twenty characters.");
  struct Case {
    const char* what;
    std::int32_t continuation;
    std::string description;
    std::string lines;
  } cases[] = {
      {"FDESCCONT 14", 14, diz,
       "A.ZIP        [  7] HEXVIEW 3.0 - file viewer\n"
       "             |       * hex and ASCII side by side\n"
       "             |       * jumps to any offset\n"},
      {"a blank line between", 14, "Title\n\nBody text",
       "A.ZIP        [  7] Title\n             |\n             |     Body text\n"},
      {"without FDESCCONT", 0, diz,
       "A.ZIP        [  7] HEXVIEW 3.0 - file viewer * hex and ASCII side by side * jumps to any offset\n"},
      {"the import's own breaks", 14, imported,
       "A.ZIP        [  7] A description long enough that the import breaks it into several lines, at "
       "sixty and at one hundred and twenty characters.\n"},
      {"a line that begins with a tab", 14, "Title\n\tindented", "A.ZIP        [  7] Title \tindented\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Settings settings = testing::demoListingSettings(c.continuation);
    FilesBbsEntry entry = filesBbsEntry(record("A.ZIP", 7, c.description), layoutOf(settings));
    EXPECT_TRUE(entry.problems.empty());
    EXPECT_EQ(entry.lines, c.lines);
    // Read back as the import reads it: the same words.
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < entry.lines.size(); at = entry.lines.find('\n', at) + 1)
      lines.push_back(entry.lines.substr(at, entry.lines.find('\n', at) - at));
    std::string field(listingDescription(lines.front(), settings));
    for (std::size_t k = 1; k < lines.size(); ++k) {
      std::optional<std::string_view> text = continuationText(lines[k], c.continuation);
      ASSERT_TRUE(text) << lines[k];
      appendContinuation(field, *text);
    }
    std::string words = c.description;
    std::replace(words.begin(), words.end(), '\n', ' ');
    EXPECT_EQ(reflowDescription(field), reflowDescription(words));
  }
}

TEST(FilesBbsLayout, ColumnsThatCannotHoldAListingAreRefused) {
  struct Case {
    Settings settings;
    const char* why;
  } cases[] = {
      {columns(0, 12, 14, 5, 20), "FILENAMESTART is not set"},
      {columns(1, 0, 14, 5, 20), "FILENAMELEN is not set"},
      {columns(1, 14, 14, 5, 20), "overlap"},
      {columns(1, 12, 14, 5, 18), "FDESCSTART 18 is not after"},
      {columns(1, 12, 14, 1, 20), "DLCOUNTERLEN 1"},
      {columns(1, 12, 14, 5, 5000), "FDESCSTART 5000 is no column"},
      {columns(-1, 12, 14, 5, 20), "FILENAMESTART -1 is no column"},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_FALSE(filesBbsLayout(c.settings, why)) << c.why;
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
  }
  std::string why;
  EXPECT_TRUE(filesBbsLayout(columns(1, 12, 0, 0, 0), why)) << why;
}

TEST(FilesBbsHeader, ItsLinesNameNoFile) {
  std::string header = filesBbsHeader(1, "Utilities", 4, 8421);
  EXPECT_EQ(header,
            std::string(79, '=') + "\n Area 1  Utilities  -  4 files, 8421 bytes\n" +
                std::string(79, '=') + "\n");
  EXPECT_NE(filesBbsHeader(2, "", 1, 1).find(" Area 2  -  1 file, 1 byte\n"), std::string::npos);
}

}  // namespace
}  // namespace tarvick::fsys_tool
