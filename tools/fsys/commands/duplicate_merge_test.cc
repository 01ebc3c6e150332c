// The merge rule of fsys prune --duplicates as one table: the records one
// name gathered over several imports (with what diz, the board or the
// sysop changed in between), what the dry run says of each field's source,
// and what the kept record holds once the prune is stored.
#include "commands/duplicate_merge.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "board/reflow.h"
#include "fsys/filebase_reader.h"
#include "fsys_tool_test_support.h"
#include "support/case_name.h"

namespace tarvick::fsys_tool {
namespace {

using testing::FileSpec;
using testing::runTool;

// One import of A.ZIP in area 1; a null description was never set, an
// empty one is what an import of a listing line without text stores.
struct Stored {
  std::uint32_t size;
  std::int32_t downloads;
  std::uint16_t dateWord;
  const char* description;
};

struct MergeCase {
  const char* name;
  std::vector<Stored> records;  // ids 1, 2, ... in import order
  // What the kept record (always id 1) holds afterwards.
  std::uint32_t size;
  std::uint16_t dateWord;
  std::int32_t downloads;
  std::optional<std::string> description;
  // The records the dry run names as the sources.
  std::int64_t fileFrom;
  std::int64_t downloadsFrom;
  std::int64_t descriptionFrom;  // 0: none has one
  std::int64_t reflowedIn = 0;   // the newest description, when it is the one taken reflowed
};

void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.name; }

class MergeRule : public ::testing::TestWithParam<MergeCase> {};

constexpr std::uint16_t kOld = 0xF839;  // 2024-01-25 (the filebase counts years from 1900)
constexpr std::uint16_t kNew = 0xF85D;  // 2024-02-29

TEST_P(MergeRule, KeepsTheOldestRecordWithWhatEachFieldKnowsBest) {
  const MergeCase& c = GetParam();
  tarvick::testing::TempDir dir;
  dir.write("File_Areas", "AREABEGIN\nNAME Utilities\nDLPATH ONE\nAREAEND\n");
  for (const Stored& r : c.records) {
    FileSpec spec{"A.ZIP", 1, r.size, r.downloads, r.dateWord, 0x8A5D, r.description};
    testing::writeFilebase(dir, {"ONE"}, {spec, {"OTHER.ZIP", 1, 9, 9}});
  }

  auto dry = runTool({"prune", "--duplicates", "--dry-run", "-d", dir.str()});
  ASSERT_EQ(dry.exitCode, 0) << dry.err;
  std::string removed = "records ";
  for (std::size_t id = 2; id <= c.records.size(); ++id)
    removed += (id > 2 ? ", " : "") + std::to_string(2 * id - 1);
  if (c.records.size() == 2) removed = "record 3";
  // OTHER.ZIP is a duplicate too: its own merge is in the output as well.
  EXPECT_NE(dry.out.find("would merge  1 Utilities  A.ZIP  into record 1, removing " + removed + "\n"),
            std::string::npos)
      << dry.out;
  auto from = [](std::int64_t id) { return ": from record " + std::to_string(id); };
  const std::string a = dry.out.substr(dry.out.find("A.ZIP"));
  EXPECT_NE(a.find(from(2 * c.fileFrom - 1) + ", the newest\n"), std::string::npos) << a;
  EXPECT_NE(a.find("    downloads " + std::to_string(c.downloads) + from(2 * c.downloadsFrom - 1) +
                   ", the largest count\n"),
            std::string::npos)
      << a;
  if (c.reflowedIn)
    EXPECT_NE(a.find("    description" + from(2 * c.descriptionFrom - 1) + ", whose lines record " +
                     std::to_string(2 * c.reflowedIn - 1) + ", the newest that has one, holds reflowed\n"),
              std::string::npos)
        << a;
  else if (c.descriptionFrom)
    EXPECT_NE(a.find("    description" + from(2 * c.descriptionFrom - 1) + ", the newest that has one\n"),
              std::string::npos)
        << a;
  else
    EXPECT_NE(a.find("    description: none of them has one\n"), std::string::npos) << a;

  auto run = runTool({"prune", "--duplicates", "-d", dir.str()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::unique_ptr<fsys::FilebaseReader> reader;
  std::string message;
  ASSERT_EQ(fsys::FilebaseReader::open(dir.str(), reader, message), fsys::FilebaseReader::Status::kOk) << message;
  std::vector<fsys::FileRecord> files;
  reader->forEachFile(std::nullopt, [&](const fsys::FileRecord& f) {
    files.push_back(f);
    return true;
  });
  ASSERT_EQ(files.size(), 2u) << "one record per name";
  const fsys::FileRecord& kept = files[0];
  EXPECT_EQ(kept.id, 1);
  EXPECT_EQ(kept.name, "A.ZIP");
  EXPECT_EQ(kept.size, c.size);
  EXPECT_EQ(kept.dateWord, c.dateWord);
  EXPECT_EQ(kept.downloads, c.downloads);
  EXPECT_EQ(kept.description, c.description);
  std::vector<fsys::IndexRow> index;
  reader->forEachIndexEntry([&](const fsys::IndexRow& r) {
    index.push_back(r);
    return true;
  });
  ASSERT_EQ(index.size(), 2u) << "the removed records' entries went with them";
  EXPECT_EQ(index[0].fileId, 1);
  EXPECT_EQ(index[0].dateWord, c.dateWord) << "the kept record's entry follows its date";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MergeRule,
    ::testing::Values(
        // The board counted downloads after the first import; the second
        // import's listing still had the old count.
        MergeCase{"count larger in the old record", {{7, 47, kNew, "same"}, {7, 42, kNew, "same"}},
                  7, kNew, 47, "same", 2, 1, 2},
        MergeCase{"count larger in the new record", {{7, 3, kNew, "same"}, {7, 5, kNew, "same"}},
                  7, kNew, 5, "same", 2, 2, 2},
        // fsys diz (or the sysop) described the file; the listing has no text.
        MergeCase{"description in the old record only, as diz leaves it",
                  {{7, 1, kNew, "from the archive"}, {7, 1, kNew, ""}}, 7, kNew, 1, "from the archive", 2, 1, 1},
        MergeCase{"description in the new record only", {{7, 1, kNew, ""}, {7, 1, kNew, "listed now"}},
                  7, kNew, 1, "listed now", 2, 1, 2},
        MergeCase{"descriptions differ: the edited listing wins",
                  {{7, 1, kNew, "as first listed"}, {7, 1, kNew, "as the sysop edited it"}}, 7, kNew, 1,
                  "as the sysop edited it", 2, 1, 2},
        MergeCase{"no description anywhere", {{7, 1, kNew, nullptr}, {7, 1, kNew, ""}}, 7, kNew, 1,
                  std::nullopt, 2, 1, 0},
        // The file changed on disk between the imports.
        MergeCase{"size and date as the last import saw the file", {{100, 4, kOld, "a"}, {200, 4, kNew, "a"}},
                  200, kNew, 4, "a", 2, 1, 2},
        MergeCase{"three imports: the newest description that is not empty",
                  {{100, 2, kOld, "first"}, {150, 9, kOld, "second"}, {200, 6, kNew, ""}}, 200, kNew, 9,
                  "second", 3, 2, 2},
        // fsys diz stored a FILE_ID.DIZ's lines; the listing held them as
        // one line, and the import reflowed that.
        MergeCase{"the same words reflowed: the older lines stay",
                  {{7, 1, kNew, "  SECTOR EDITOR  \r\n  ~~~~~~~~~~~~~\n with undo"},
                   {7, 1, kNew, "SECTOR EDITOR ~~~~~~~~~~~~~ with undo"}},
                  7, kNew, 1, "  SECTOR EDITOR  \r\n  ~~~~~~~~~~~~~\n with undo", 2, 1, 1, 2},
        MergeCase{"reflowed twice over: the older lines stay, not the first reflow",
                  {{7, 1, kNew, "ART\nLINES"}, {7, 1, kNew, "ART LINES"}, {7, 1, kNew, "ART LINES"}}, 7, kNew, 1,
                  "ART\nLINES", 3, 1, 1, 3},
        MergeCase{"other words: the newest stays, laid out as it is",
                  {{7, 1, kNew, "ART\nLINES"}, {7, 1, kNew, "ART LINES AND MORE"}}, 7, kNew, 1,
                  "ART LINES AND MORE", 2, 1, 2},
        MergeCase{"an older text of the same words before one of others: its lines stay",
                  {{7, 1, kNew, "ART\nLINES"}, {7, 1, kNew, "EDITED"}, {7, 1, kNew, "ART LINES"}}, 7, kNew, 1,
                  "ART\nLINES", 3, 1, 1, 3}),
    tarvick::testing::CaseNamer{});

// A FILE_ID.DIZ's lines, as diz stores them, against the text the import
// makes of them when a listing holds them as one line: its own reflow.
TEST(PlanMerge, KeepsTheLinesOfADescriptionTheImportReflowed) {
  const std::string diz =
      "  _____  ___  __\r\n |  _  ||   ||  |   DISK EDITOR 2.1\r\n |_____||___||__|   sector level, with undo\r\n"
      "\r\n   (c) 1995 Nobody in particular, all rights reserved here and there\r\n";
  std::string oneLine = diz;
  for (char& c : oneLine)
    if (c == '\r' || c == '\n') c = ' ';
  const std::string reflowed = reflowDescription(oneLine);
  ASSERT_NE(reflowed, diz);
  ASSERT_NE(reflowed.find('\n'), std::string::npos) << "the reflow breaks lines of its own";
  std::vector<fsys::FileRecord> records(2);
  records[0].id = 4;
  records[0].description = diz;
  records[1].id = 9;
  records[1].description = reflowed;
  MergePlan plan = planMerge(records);
  EXPECT_EQ(plan.descriptionFrom, 4);
  EXPECT_EQ(plan.reflowedIn, 9);
  EXPECT_FALSE(plan.values.description) << "the kept record holds the lines already";
  // The other way round, the newest is the one kept, reflowed lines and all.
  std::swap(records[0].description, records[1].description);
  plan = planMerge(records);
  EXPECT_EQ(plan.descriptionFrom, 9);
  EXPECT_EQ(plan.values.description, diz);
  EXPECT_FALSE(plan.reflowedIn);
}

TEST(ReflowOf, IsWhatTheImportMakesOfTheOlderTextOnOneLine) {
  struct Case {
    const char* newer;
    const char* older;
    bool reflowed;
  };
  for (const Case& c : {Case{"a b", "a\r\nb", true}, Case{"a b", " a  \n b ", true}, Case{"a b", "a b", false},
                        Case{"a\tb", "a\tb\n", true}, Case{"a b", "a\tb", false}, Case{"ab", "a\nb", false},
                        Case{"a b c", "a\nb", false}, Case{"a b", "A\nb", false}, Case{"", "\n", false}})
    EXPECT_EQ(reflowOf(c.newer, c.older), c.reflowed) << '"' << c.newer << "\" of \"" << c.older << '"';
  // Past the import's line length the reflow breaks lines of its own.
  const std::string older = std::string(50, 'x') + "\n" + std::string(50, 'y');
  EXPECT_TRUE(reflowOf(std::string(50, 'x') + " " + std::string(50, 'y') + "\n", older));
  EXPECT_FALSE(reflowOf(std::string(50, 'x') + " " + std::string(50, 'y'), older));
}

// The plan alone, for what the table cannot show: a record without a
// count gives none, and ties go to the oldest record.
TEST(PlanMerge, CountsMissingOrTied) {
  std::vector<fsys::FileRecord> records(3);
  for (std::size_t i = 0; i < records.size(); ++i) records[i].id = static_cast<std::int64_t>(i) + 10;
  records[1].downloads = 5;
  records[2].downloads = 5;
  MergePlan plan = planMerge(records);
  EXPECT_EQ(plan.kept, 10);
  EXPECT_EQ(plan.removed, (std::vector<std::int64_t>{11, 12}));
  EXPECT_EQ(plan.values.downloads, 5);
  EXPECT_EQ(plan.downloadsFrom, 11);
  EXPECT_FALSE(plan.descriptionFrom);
  EXPECT_FALSE(plan.values.description);
}

}  // namespace
}  // namespace tarvick::fsys_tool
