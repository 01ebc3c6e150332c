// The check of one area against a table of files: the findings that a
// real directory cannot be made to show (dates after 2027, files of 4 GiB)
// and the rule that tells file names from headers and continuation lines.
#include "check/board_check.h"

#include <gtest/gtest.h>

#include <limits>

#include "board/table_directory_search.h"
#include "fsys/date_word.h"
#include "support/case_name.h"
#include "support/temp_dir.h"

namespace tarvick::fsys_tool {
namespace {

// Tests looksLikeFileName on single name fields and checkArea on whole areas. The listing is a
// real FILES.BBS in a temporary directory, while the files it names exist only as entries of a
// TableDirectorySearch under the same directory string, so their sizes and dates can be chosen
// freely. The listings are padded for the columns that columns() sets, so the two must change
// together. No filebase is passed, so a name registered again can only come from the listing
// itself.
struct NameCase {
  const char* name;
  const char* field;
  bool fileName;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// NameCase; without it a failure would print the struct's raw bytes.
void PrintTo(const NameCase& c, std::ostream* out) { *out << c.name; }

class LooksLikeFileName : public ::testing::TestWithParam<NameCase> {};

TEST_P(LooksLikeFileName, TellsNamesFromOtherLines) {
  EXPECT_EQ(looksLikeFileName(GetParam().field), GetParam().fileName) << GetParam().field;
}

// The cp437 case holds byte 0x90, which is negative where char is signed: a plain "below 0x20"
// test would take it for a control character and reject the name.
INSTANTIATE_TEST_SUITE_P(
    Fields, LooksLikeFileName,
    ::testing::Values(NameCase{"plain name", "PKZ204G.EXE", true},
                      NameCase{"no extension", "README", true},
                      NameCase{"lower case", "maze3d.zip", true},
                      NameCase{"wildcard", "*.ZIP", true},
                      NameCase{"cp437 letter", "CAF\x90.ZIP", true},
                      NameCase{"underscores and dashes", "MY_TOOL-2.ZIP", true},
                      NameCase{"empty", "", false},
                      NameCase{"continuation", " | more text", false},
                      NameCase{"separator of equals", "============", false},
                      NameCase{"separator of dashes", "------------", false},
                      NameCase{"a lone dash", "-", false},
                      NameCase{"header words", "Utilities -", false},
                      NameCase{"a bar", "|", false},
                      NameCase{"tab inside", "A\tB.ZIP", false},
                      NameCase{"bracket", "[UPLOADS]", false},
                      NameCase{"colon", "AREA:", false}),
    tarvick::testing::CaseNamer{});

// Columns count from 1: the name takes 1 to 12, enough for an 8.3 name, 13 stays blank and the
// description starts at 14.
Settings columns() {
  Settings s;
  s.fileNameStart = 1;
  s.fileNameLength = 12;
  s.fileDescriptionStart = 14;
  return s;
}

TEST(CheckArea, DatesAfter2027AndFilesOf4GiBAreShownForInformation) {
  tarvick::testing::TempDir dir;
  dir.write("AREA/FILES.BBS", "FUTURE.ZIP   Dated 2030\nHUGE.ISO     Big\nPLAIN.ZIP    Fine\n");
  const std::string directory = dir.str() + "/AREA";
  TableDirectorySearch search;
  FoundFile future;
  future.size = 10;
  future.dosDate = fsys::dosWords(2030, 6, 15, 0, 0, 0).date;
  search.add(directory, "FUTURE.ZIP", future);
  FoundFile huge;
  // The largest 32-bit size, 4294967295, is one byte short of 4 GiB, yet it must be reported under
  // fourGiB.
  huge.size = std::numeric_limits<std::uint32_t>::max();
  huge.dosDate = fsys::dosWords(2024, 1, 1, 0, 0, 0).date;
  search.add(directory, "HUGE.ISO", huge);
  // The last day of 2027 is the boundary: this file must stay out of wrappedYear.
  search.add(directory, "PLAIN.ZIP", FoundFile{5, fsys::dosWords(2027, 12, 31, 0, 0, 0).date, 0});

  AreaList areas{{directory, "Area", 1}};
  bool readOk = true;
  AreaCheck check = checkArea(columns(), areas, 0, ".", search, nullptr, nullptr, readOk);
  ASSERT_TRUE(readOk);
  EXPECT_EQ(check.listing, directory + "/FILES.BBS");
  EXPECT_EQ(check.lines, 3u);
  ASSERT_EQ(check.registered.size(), 3u);
  ASSERT_EQ(check.wrappedYear.size(), 1u);
  EXPECT_EQ(check.wrappedYear[0].name, "FUTURE.ZIP");
  EXPECT_EQ(fsys::dateText(check.wrappedYear[0].dateWord), "2030-06-15");
  ASSERT_EQ(check.fourGiB.size(), 1u);
  EXPECT_EQ(check.fourGiB[0].name, "HUGE.ISO");
  // Information alone needs no attention.
  EXPECT_FALSE(check.needsAttention());
}

// A listing whose every line names a file that is not there (or one file
// over and over): each kind of finding counts every one and keeps the
// first of them up to the number shown, in line order.
TEST(CheckArea, KeepsTheFindingsShownAndCountsTheRest) {
  tarvick::testing::TempDir dir;
  std::string listing;
  for (int i = 1; i <= 40; ++i) {
    std::string name = "GONE" + std::to_string(i) + ".ZIP";
    // Pads each name to 13 characters so that the description starts in column 14: GONE1.ZIP has 9
    // and gets 4 blanks, GONE40.ZIP has 10 and gets 3.
    listing += name + std::string(13 - name.size(), ' ') + "Not there\n";
  }
  for (int i = 1; i <= 40; ++i) listing += "AGAIN.ZIP    Listed again and again\n";
  dir.write("AREA/FILES.BBS", listing);
  const std::string directory = dir.str() + "/AREA";
  TableDirectorySearch search;
  search.add(directory, "AGAIN.ZIP", FoundFile{5, fsys::dosWords(2024, 1, 1, 0, 0, 0).date, 0});
  // No line of the listing names these 30, so they are the notListed findings.
  for (int i = 1; i <= 30; ++i)
    search.add(directory, "EXTRA" + std::to_string(i) + ".ZIP", FoundFile{5, fsys::dosWords(2024, 1, 1, 0, 0, 0).date, 0});
  AreaList areas{{directory, "Area", 1}};
  // The second round keeps everything, so the same counts in both rounds show that the limit
  // affects only what is kept.
  for (std::size_t shown : {std::size_t{3}, kEveryFinding}) {
    SCOPED_TRACE(shown);
    bool readOk = true;
    AreaCheck check = checkArea(columns(), areas, 0, ".", search, nullptr, nullptr, readOk, shown);
    ASSERT_TRUE(readOk);
    EXPECT_EQ(check.notOnDisk.size(), 40u);
    EXPECT_EQ(check.notOnDisk.kept(), std::min<std::size_t>(shown, 40));
    EXPECT_EQ(check.notOnDisk[0].name, "GONE1.ZIP");
    EXPECT_EQ(check.notOnDisk[2].name, "GONE3.ZIP");
    EXPECT_EQ(check.notOnDisk[2].line, 3u);
    EXPECT_EQ(check.notListed.size(), 30u);
    EXPECT_EQ(check.notListed.kept(), std::min<std::size_t>(shown, 30));
    EXPECT_EQ(check.registered.size(), 40u) << "every registration, as the import makes it";
    ASSERT_EQ(check.registeredAgain.size(), 39u);
    EXPECT_EQ(registeredAgainAt(check, 2).line, 44u);
    EXPECT_EQ(registeredAgainAt(check, 2).detail.rfind("listed before in line 41", 0), 0u);
    EXPECT_TRUE(check.needsAttention());
  }
}

}  // namespace
}  // namespace tarvick::fsys_tool
