/*
 * Checks ListingDiffOutput against the system's own diff -u, and its display of lines against
 * fixed text. Each case is a list of pieces that is fed to the output as an editor would feed it
 * and, at the same time, joined into the whole old and new listing. Those two are given to the
 * diff program, whose hunks must match byte for byte. The tests therefore need a diff command that
 * the shell can find.
 */
#include "listing/listing_diff.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "support/temp_dir.h"

namespace tarvick::fsys_tool {
namespace {

// A piece of an edit: kept lines, or old lines given as new ones.
struct Piece {
  // The pieces of a case follow each other without gaps: joined in order, these make up the whole
  // old listing.
  std::string old;
  // An empty string is not the same as none: it would stand for old lines that are removed.
  std::optional<std::string> now;  // none: kept
};

struct DiffCase {
  // Also becomes part of the test's name, so it takes letters and digits only and must differ from
  // case to case.
  const char* name;
  std::vector<Piece> pieces;
};

// Has GoogleTest name the case in its messages instead of dumping the bytes of the struct.
void PrintTo(const DiffCase& c, std::ostream* out) { *out << c.name; }

// Both ends are included: numbered(3, 20) gives 18 lines.
std::string numbered(int from, int to) {
  std::string lines;
  for (int k = from; k <= to; ++k) lines += "line " + std::to_string(k) + "\r\n";
  return lines;
}

// What diff -u says of the same two files, without its header lines.
std::string diffUtility(const std::string& before, const std::string& after) {
  // Lives until the function returns, so the files are still there while diff reads them.
  tarvick::testing::TempDir dir;
  dir.write("old", before);
  dir.write("new", after);
  const std::string command = "diff -u '" + dir.at("old") + "' '" + dir.at("new") + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
  ::pclose(pipe);
  // The two header lines name the files and their times.
  for (int k = 0; k < 2 && !out.empty(); ++k) out.erase(0, out.find('\n') + 1);
  // Empty for equal files, as diff then prints nothing at all, header lines included.
  return out;
}

class ListingDiff : public ::testing::TestWithParam<DiffCase> {};

// The hunks are those of diff -u, to the byte, so that patch applies them.
TEST_P(ListingDiff, GivesTheHunksOfDiffU) {
  std::ostringstream shown;
  ListingDiffOutput diff(shown, "FILES/UTIL/FILES.BBS", false);
  std::string before;
  std::string after;
  std::string error;
  for (const Piece& piece : GetParam().pieces) {
    before += piece.old;
    after += piece.now.value_or(piece.old);
    ASSERT_TRUE(piece.now ? diff.changed(piece.old, *piece.now, error) : diff.kept(piece.old, error));
  }
  // A hunk stays open until more than six kept lines follow it, so the last one may only be
  // written here; the text must not be looked at earlier.
  diff.finish();
  const std::string expected = diffUtility(before, after);
  if (expected.empty()) {
    EXPECT_EQ(shown.str(), "");
    EXPECT_FALSE(diff.anyChange());
    return;
  }
  EXPECT_EQ(shown.str(), "--- FILES/UTIL/FILES.BBS\n+++ FILES/UTIL/FILES.BBS\n" + expected);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, ListingDiff,
    ::testing::Values(
        DiffCase{"NothingChanged", {{numbered(1, 20), std::nullopt}}},
        DiffCase{"OneLineNearTheStart", {{numbered(1, 1), std::nullopt}, {"line 2\r\n", "LINE 2\r\n"},
                                          {numbered(3, 20), std::nullopt}}},
        DiffCase{"TwoChangesFarApart",
                 {{numbered(1, 4), std::nullopt}, {"line 5\r\n", "five\r\n"}, {numbered(6, 16), std::nullopt},
                  {"line 17\r\n", "seventeen\r\n"}, {numbered(18, 30), std::nullopt}}},
        DiffCase{"TwoChangesSixLinesApartShareAHunk",
                 {{numbered(1, 4), std::nullopt}, {"line 5\r\n", "five\r\n"}, {numbered(6, 11), std::nullopt},
                  {"line 12\r\n", "twelve\r\n"}, {numbered(13, 20), std::nullopt}}},
        DiffCase{"TwoChangesSevenLinesApart",
                 {{numbered(1, 4), std::nullopt}, {"line 5\r\n", "five\r\n"}, {numbered(6, 12), std::nullopt},
                  {"line 13\r\n", "thirteen\r\n"}, {numbered(14, 20), std::nullopt}}},
        DiffCase{"AnEntryGrowsContinuationLines",
                 {{numbered(1, 5), std::nullopt},
                  {"A.ZIP        [  1] one\r\n             | two\r\n",
                   "A.ZIP        [  2] one\r\n             | two\r\n             | three\r\n"},
                  {numbered(6, 9), std::nullopt}}},
        DiffCase{"FilesAddedBeforeTheCtrlZ",
                 {{numbered(1, 8), std::nullopt}, {"", "NEW.ZIP      [  0] new\r\nNEWER.ZIP    [  0]\r\n"},
                  {"\x1a", std::nullopt}}},
        DiffCase{"TheLastLineGetsALineEnd",
                 {{numbered(1, 3), std::nullopt}, {"last line", "last line\nNEW.ZIP      [  0]\n"}}},
        DiffCase{"EveryLineChanged", {{"a\n", "A\n"}, {"b\n", "B\n"}, {"c\n", "C\n"}, {"d\n", "D\n"}}},
        DiffCase{"AListingWrittenNew", {{"", numbered(1, 4)}}}),
    [](const ::testing::TestParamInfo<DiffCase>& p) { return std::string(p.param.name); });

// A terminal is shown the lines as the listing's area reads them; anything
// else gets the listing's bytes, for patch.
TEST(ListingDiffLines, OnATerminalInTheListingsCodePageElseAsBytes) {
  // The escape byte and the carriage return are there on purpose: a terminal must be shown "←" and
  // "♪" for them, so that the "[2J" sequence is not carried out, while a pipe gets both bytes
  // unchanged.
  const std::string before = "\x88\x83\x90\x80.ZIP [  1] \x8D\xAE\xA2\xA0\xEF\x1B[2J\r\n";
  const std::string after = "\x88\x83\x90\x80.ZIP [  2] \x8D\xAE\xA2\xA0\xEF\x1B[2J\r\n";
  struct Case {
    bool terminal;
    std::string shown;
  } cases[] = {
      {true, "--- FILES/RU/FILES.BBS\n+++ FILES/RU/FILES.BBS\n@@ -1 +1 @@\n"
             "-ИГРА.ZIP [  1] Новая←[2J♪\n+ИГРА.ZIP [  2] Новая←[2J♪\n"},
      {false, "--- FILES/RU/FILES.BBS\n+++ FILES/RU/FILES.BBS\n@@ -1 +1 @@\n-" + before + "+" + after},
  };
  // The code page is passed in both cases, but the piped one must come out as if there were none.
  for (const Case& c : cases) {
    std::ostringstream shown;
    ListingDiffOutput diff(shown, "FILES/RU/FILES.BBS", c.terminal, *CodePage::named("cp866"));
    std::string error;
    ASSERT_TRUE(diff.changed(before, after, error));
    diff.finish();
    EXPECT_EQ(shown.str(), c.shown) << (c.terminal ? "terminal" : "pipe");
  }
}

}  // namespace
}  // namespace tarvick::fsys_tool
