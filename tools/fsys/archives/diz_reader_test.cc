/*
 * Builds archives in memory with makeArchive, reads them back through readDizBytes or readDizFile,
 * and compares the outcome, text and entry name with the expected ones. Tables of cases drive the
 * checks that repeat over formats and member layouts, while the single tests cover encryption,
 * truncation, the limits and files on disk. The description checks skip the archive and hand entry
 * bytes straight to dizDescription. The tests share only constants and helpers with fixed seeds,
 * so they can run in any order and see the same bytes on each run.
 */
#include "archives/diz_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "support/archive_maker.h"
#include "support/temp_dir.h"

namespace tarvick::fsys_tool {
namespace {

using testing::ArchiveKind;
using testing::ArchiveMember;
using testing::makeArchive;
using Outcome = DizResult::Outcome;

// The \xDB bytes are CP437 blocks, not valid UTF-8, so a reader that converted or checked the text
// would fail the comparison with kDizText. That constant is the same text without its carriage
// returns and its last line feed.
const std::string kDiz =
    "\xDB\xDB SKYCHART v2.1 \xDB\xDB\r\n"
    "Star maps for the night sky,\r\n"
    "printed or on screen.\r\n";
const std::string kDizText =
    "\xDB\xDB SKYCHART v2.1 \xDB\xDB\n"
    "Star maps for the night sky,\n"
    "printed or on screen.";

// Bytes that compress well but are not all alike, so that a member the
// reader passes has real data to pass.
std::string filler(std::size_t size, unsigned seed = 7) {
  // The standard fixes the output of mt19937 for a given seed, so a failure can be repeated. Four
  // letters carry at most 2 bits a byte, so 40000 bytes can shrink to about 10000 but not to
  // almost nothing.
  std::mt19937 random(seed);
  std::string bytes(size, ' ');
  for (char& c : bytes) c = static_cast<char>('a' + random() % 4);
  return bytes;
}

// Uses the whole range of byte values, unlike filler. The fixed seed also keeps the bytes from
// starting with some format's signature by chance in one run out of many.
std::string noise(std::size_t size) {
  std::mt19937 random(11);
  std::string bytes(size, ' ');
  for (char& c : bytes) c = static_cast<char>(random() % 256);
  return bytes;
}

// One archive layout to write and read back. The strings in `kind` stand in the order format,
// filter, writer options and password, as the encrypted ZIP test shows.
struct FormatCase {
  const char* label;
  ArchiveKind kind;
};
// GoogleTest finds this overload by the argument's namespace and prints the label for a failing
// case. Without it the parameter would appear as a dump of its raw bytes.
void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.label; }

class DizFormats : public ::testing::TestWithParam<FormatCase> {};

// The DIZ stands behind another member, so the reader also has to pass
// one entry of each format to get to it.
TEST_P(DizFormats, FindsTheDizBehindAnotherMember) {
  // 40000 bytes are more than two of the reader's 16 KiB chunks. Where passing an entry means
  // decompressing it, as in 7z or a compressed tar, readThrough has to loop (16384 + 16384 + 7232)
  // before the next header can be read.
  std::string bytes = makeArchive(GetParam().kind, {{"SKYCHART.EXE", filler(40000)}, {"FILE_ID.DIZ", kDiz}});
  DizResult result = readDizBytes(bytes);
  EXPECT_EQ(result.outcome, Outcome::kTaken) << skipReason(result);
  EXPECT_EQ(result.text, kDizText);
  EXPECT_EQ(result.entryName, "FILE_ID.DIZ");
}

// Reaching the end of the archive without a match gives a default DizResult, whose outcome is
// kNoDiz. An archive that could not be read would end in another outcome, so this also shows that
// the format was understood.
TEST_P(DizFormats, SaysSoWhenThereIsNone) {
  std::string bytes = makeArchive(GetParam().kind, {{"README.TXT", "just a readme\r\n"}});
  DizResult result = readDizBytes(bytes);
  EXPECT_EQ(result.outcome, Outcome::kNoDiz) << skipReason(result);
  EXPECT_EQ(skipReason(result), "no FILE_ID.DIZ");
}

// RAR, LHA and CAB are absent because libarchive reads them but cannot write them. The stored rows
// put the member's bytes in the archive uncompressed, and the tar rows with a filter take the path
// where archive_filter_count is above 1.
const FormatCase kFormats[] = {
    {"zip", {"zip", "", "", ""}},
    {"zip_stored", {"zip", "", "zip:compression=store", ""}},
    {"sevenzip", {"7zip", "", "", ""}},
    {"sevenzip_stored", {"7zip", "", "7zip:compression=store", ""}},
    {"ustar", {"ustar", "", "", ""}},
    {"pax", {"pax", "", "", ""}},
    {"gnutar", {"gnutar", "", "", ""}},
    {"cpio", {"odc", "", "", ""}},
    {"cpio_newc", {"newc", "", "", ""}},
    {"ar", {"argnu", "", "", ""}},
    {"iso9660", {"iso9660", "", "", ""}},
    {"xar", {"xar", "", "", ""}},
    {"tar_gzip", {"ustar", "gzip", "", ""}},
    {"tar_bzip2", {"ustar", "bzip2", "", ""}},
    {"tar_xz", {"ustar", "xz", "", ""}},
    {"tar_lzma", {"ustar", "lzma", "", ""}},
    {"tar_lzip", {"ustar", "lzip", "", ""}},
    {"tar_zstd", {"ustar", "zstd", "", ""}},
    {"tar_lz4", {"ustar", "lz4", "", ""}},
    {"tar_compress", {"ustar", "compress", "", ""}},
};
// The label becomes part of the test's name, so it may hold only letters, digits and underscores
// and must be unique within its table.
INSTANTIATE_TEST_SUITE_P(EachWrittenFormat, DizFormats, ::testing::ValuesIn(kFormats),
                         [](const auto& test) { return std::string(test.param.label); });

// One set of members and the result expected from it. An empty `entryName` means that the name is
// not compared, not that it must be empty.
struct ShapeCase {
  const char* label;
  std::vector<ArchiveMember> members;
  Outcome outcome;
  std::string text;
  std::string entryName;
};
void PrintTo(const ShapeCase& c, std::ostream* out) { *out << c.label; }

class DizShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(DizShapes, InAZipAndInATar) {
  // A plain ZIP and a plain pax tar hold the same members, so the rules for names and text are
  // shown not to depend on the container.
  for (const char* format : {"zip", "pax"}) {
    SCOPED_TRACE(format);
    DizResult result = readDizBytes(makeArchive({format, "", "", ""}, GetParam().members));
    EXPECT_EQ(result.outcome, GetParam().outcome) << skipReason(result);
    EXPECT_EQ(result.text, GetParam().text);
    if (!GetParam().entryName.empty()) {
      EXPECT_EQ(result.entryName, GetParam().entryName);
    }
  }
}

// The size rows meet at 65536 bytes. An entry of exactly that size fills four reads of 16384, then
// a read of one byte returns 0 and the text is accepted and cut to 1023. One byte more is refused,
// either by its declared size or when that last read returns it. The directory row has no match
// because the first member is not a regular file and the second still has a slash in its name.
const ShapeCase kShapes[] = {
    {"lower_case_name", {{"file_id.diz", "lower\r\n"}}, Outcome::kTaken, "lower", "file_id.diz"},
    {"mixed_case_name", {{"File_Id.Diz", "mixed\r\n"}}, Outcome::kTaken, "mixed", "File_Id.Diz"},
    {"desc_sdi", {{"DESC.SDI", "from the sdi\r\n"}}, Outcome::kTaken, "from the sdi", "DESC.SDI"},
    {"diz_wins_over_an_earlier_sdi",
     {{"DESC.SDI", "from the sdi\r\n"}, {"FILE_ID.DIZ", "from the diz\r\n"}},
     Outcome::kTaken,
     "from the diz",
     "FILE_ID.DIZ"},
    {"dot_slash_is_the_top_level", {{"./FILE_ID.DIZ", "dot slash\n"}}, Outcome::kTaken, "dot slash", ""},
    {"below_the_top_level", {{"DOCS/FILE_ID.DIZ", "nested\n"}}, Outcome::kNoDiz, "", ""},
    {"a_directory_of_that_name",
     {{"FILE_ID.DIZ/", "", true}, {"FILE_ID.DIZ/X", "x"}},
     Outcome::kNoDiz,
     "",
     ""},
    {"similar_names_only", {{"FILE_ID.DIZ.BAK", "no\n"}, {"XFILE_ID.DIZ", "no\n"}}, Outcome::kNoDiz, "", ""},
    {"blank_lines_only", {{"FILE_ID.DIZ", "\r\n   \r\n\t\r\n\x1A"}}, Outcome::kEmpty, "", ""},
    {"crlf_and_ctrl_z",
     {{"FILE_ID.DIZ", "First line\r\nSecond line\r\n\r\n\x1Agarbage after the end\r\n"}},
     Outcome::kTaken,
     "First line\nSecond line",
     ""},
    {"twelve_lines",
     {{"FILE_ID.DIZ", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n"}},
     Outcome::kTaken,
     "1\n2\n3\n4\n5\n6\n7\n8\n9\n10",
     ""},
    {"exactly_the_size_cap",
     {{"FILE_ID.DIZ", std::string(64 * 1024, 'x')}},
     Outcome::kTaken,
     std::string(1023, 'x'),
     ""},
    {"one_byte_over_the_size_cap",
     {{"FILE_ID.DIZ", std::string(64 * 1024 + 1, 'x')}},
     Outcome::kTooLarge,
     "",
     ""},
};
INSTANTIATE_TEST_SUITE_P(Shapes, DizShapes, ::testing::ValuesIn(kShapes),
                         [](const auto& test) { return std::string(test.param.label); });

// Here the entry's name is readable and only its data is encrypted. take() stops on that flag
// before reading data, so it gives the name but no libarchive message, and the reason has no part
// in parentheses.
TEST(DizReader, EncryptedZipIsSkippedWithItsReason) {
  for (const char* encryption : {"zip:encryption=traditional", "zip:encryption=aes256"}) {
    SCOPED_TRACE(encryption);
    std::string bytes = makeArchive({"zip", "", encryption, "secret"}, {{"FILE_ID.DIZ", kDiz}});
    DizResult result = readDizBytes(bytes);
    EXPECT_EQ(result.outcome, Outcome::kEncrypted);
    EXPECT_EQ(result.text, "");
    EXPECT_EQ(skipReason(result), "FILE_ID.DIZ is encrypted");
  }
}

TEST(DizReader, TruncatedArchivesAreNeitherTakenNorFatal) {
  // Large enough that half of the archive still ends inside BIG.DAT, ahead of the DIZ, so no cut
  // leaves a complete description to take.
  std::string member = filler(200000, 3);
  for (const char* filter : {"", "gzip", "xz"}) {
    SCOPED_TRACE(filter);
    std::string whole = makeArchive({"ustar", filter, "", ""}, {{"BIG.DAT", member}, {"FILE_ID.DIZ", kDiz}});
    // In the plain tar, 600 bytes are one 512-byte header and 88 bytes of data. The exact outcome
    // may differ with the filter and the place of the cut, so only kTaken is ruled out.
    for (std::size_t keep : {whole.size() / 2, std::size_t{600}}) {
      DizResult result = readDizBytes(std::string_view(whole).substr(0, keep));
      EXPECT_NE(result.outcome, Outcome::kTaken) << keep;
      EXPECT_FALSE(skipReason(result).empty());
    }
  }
  // A ZIP cut in its DIZ's data; the local header still names it.
  std::string zip = makeArchive({"zip", "", "zip:compression=store", ""}, {{"FILE_ID.DIZ", filler(5000)}});
  // The search does find the DIZ here, and it is the read inside take() that fails. The partial
  // data must be thrown away instead of being returned as a shorter description.
  DizResult cut = readDizBytes(std::string_view(zip).substr(0, 2000));
  EXPECT_EQ(cut.outcome, Outcome::kDamaged) << skipReason(cut);
}

TEST(DizReader, WhatIsNoArchiveIsSaidToBeNone) {
  // The DOS program is given its length, 48, because it contains NULs: built from the pointer
  // alone, the string would end after three bytes.
  const std::string inputs[] = {
      "",
      "SKYCHART.ZIP  [00] Star maps for the night sky\r\n",
      noise(3000),
      std::string("MZ\x90\x00\x03\x00\x00\x00 a DOS program without any archive in it", 48),
      // An mtree list naming a file of this machine as FILE_ID.DIZ: it must
      // never be read.
      "#mtree\nFILE_ID.DIZ type=file contents=/etc/passwd\n",
  };
  for (const std::string& input : inputs) {
    DizResult result = readDizBytes(input);
    EXPECT_EQ(result.outcome, Outcome::kNotArchive) << input;
    EXPECT_EQ(result.text, "");
    // Compares only the beginning, since skipReason adds libarchive's own message in parentheses
    // when there is one.
    EXPECT_EQ(skipReason(result).rfind("not an archive libarchive reads", 0), 0u) << skipReason(result);
  }
}

TEST(DizReader, StopsAStreamThatExpandsTooFarBeforeTheDiz) {
  // 4 MiB of zeros compress to a few KiB: the stream grows far beyond what
  // it weighs.
  std::string bytes = makeArchive({"ustar", "gzip", "", ""},
                                  {{"ZEROS.DAT", std::string(4 << 20, '\0')}, {"FILE_ID.DIZ", kDiz}});
  // Keeps the test meaningful: the archive itself is far below the 1 MiB limit, so only the
  // expanded bytes can exceed it.
  ASSERT_LT(bytes.size(), 64u * 1024);
  DizLimits tight;
  // Reading ZEROS.DAT in 16 KiB chunks reaches exactly 1 MiB after 64 of them, which is still
  // allowed, so the 65th exceeds the limit at the latest.
  tight.maxExpandedBytes = 1 << 20;
  DizResult stopped = readDizBytes(bytes, tight);
  EXPECT_EQ(stopped.outcome, Outcome::kExpandsTooFar);
  // skipReason works the figure out from the limits it is given, so it needs the same ones as the
  // read. With the defaults it would say 64 MiB.
  EXPECT_EQ(skipReason(stopped, tight), "archive expands beyond 1 MiB before a FILE_ID.DIZ");
  EXPECT_EQ(readDizBytes(bytes).outcome, Outcome::kTaken);

  // The same in a solid 7z, which decompresses what it passes.
  std::string solid = makeArchive({"7zip", "", "", ""}, {{"ZEROS.DAT", std::string(4 << 20, '\0')},
                                                          {"FILE_ID.DIZ", kDiz}});
  // A 7z is decompressed by the format reader, not by a filter, so archive_filter_bytes sees only
  // the small compressed input. The reader's own count of passed bytes is what stops this one.
  EXPECT_EQ(readDizBytes(solid, tight).outcome, Outcome::kExpandsTooFar);
}

TEST(DizReader, ADizThatExpandsBeyondTheCapIsTooLarge) {
  // Declared and compressed small in the headers' eyes or not, what is read
  // of the entry stops one byte past the cap.
  std::string bytes = makeArchive({"zip", "", "", ""}, {{"FILE_ID.DIZ", std::string(8 << 20, 'A')}});
  ASSERT_LT(bytes.size(), 64u * 1024);
  DizResult result = readDizBytes(bytes);
  EXPECT_EQ(result.outcome, Outcome::kTooLarge);
  EXPECT_EQ(skipReason(result), "FILE_ID.DIZ larger than 64 KiB");
}

// The sixth header makes the count 6 and ends the search before its name is looked at. A DIZ in
// fifth place would still be found with this limit, but here it is the 21st entry.
TEST(DizReader, StopsAfterTheEntryLimit) {
  std::vector<ArchiveMember> members;
  for (int i = 0; i < 20; ++i) members.push_back({"F" + std::to_string(i) + ".TXT", "x"});
  members.push_back({"FILE_ID.DIZ", kDiz});
  std::string bytes = makeArchive({"zip", "", "", ""}, members);
  DizLimits few;
  few.maxEntries = 5;
  EXPECT_EQ(readDizBytes(bytes, few).outcome, Outcome::kTooManyEntries);
  EXPECT_EQ(readDizBytes(bytes).outcome, Outcome::kTaken);
}

TEST(DizReader, ReadsFilesAndSaysWhenOneCannotBeOpened) {
  tarvick::testing::TempDir dir;
  auto path = dir.write("SKYCHART.ZIP", makeArchive({"zip", "", "", ""}, {{"FILE_ID.DIZ", kDiz}}));
  DizResult result = readDizFile(path.string());
  EXPECT_EQ(result.outcome, Outcome::kTaken);
  EXPECT_EQ(result.text, kDizText);

  DizResult missing = readDizFile((dir.path() / "NOPE.ZIP").string());
  EXPECT_EQ(missing.outcome, Outcome::kCannotOpen);
  // The part in parentheses is the system's strerror text for ENOENT, taken right after open()
  // fails and before libarchive is asked for anything.
  EXPECT_EQ(skipReason(missing), "cannot open the file (No such file or directory)");
}

// The bytes of an entry and the description expected from them, with no archive around them.
struct DescriptionCase {
  const char* label;
  std::string entry;
  std::string text;
};
void PrintTo(const DescriptionCase& c, std::ostream* out) { *out << c.label; }

class DizDescription : public ::testing::TestWithParam<DescriptionCase> {};

TEST_P(DizDescription, IsLaidOutAsStored) { EXPECT_EQ(dizDescription(GetParam().entry), GetParam().text); }

const DescriptionCase kDescriptions[] = {
    {"no_line_feed_after_the_last_line", "one\ntwo\n", "one\ntwo"},
    {"last_line_without_line_end", "one\ntwo", "one\ntwo"},
    {"carriage_returns_anywhere", "o\rne\r\r\ntwo\r", "one\ntwo"},
    {"ctrl_z_ends_the_text", "one\n\x1Atwo\n", "one"},
    {"nul_ends_the_text", std::string("one\ntw\0o\n", 9), "one\ntw"},
    {"leading_blank_line_and_inner_blanks_stay", "\n  one  \n\ntwo\n", "\n  one  \n\ntwo"},
    {"trailing_blank_lines_go", "one\n \n\t\n\n", "one"},
    {"blank_lines_after_the_tenth_do_not_count", "1\n2\n3\n4\n5\n6\n7\n8\n\n\n11\n", "1\n2\n3\n4\n5\n6\n7\n8"},
    {"cp437_bytes_kept", "\xB0\xB1\xB2\xDB \x81" "ber\n", "\xB0\xB1\xB2\xDB \x81" "ber"},
    {"lines_that_fit_1023", std::string(600, 'a') + "\n" + std::string(422, 'b') + "\n", std::string(600, 'a') + "\n" + std::string(422, 'b')},
    {"the_line_past_1023_goes_with_the_rest",
     std::string(600, 'a') + "\n" + std::string(423, 'b') + "\nc\n",
     std::string(600, 'a')},
    {"a_long_first_line_is_cut", std::string(2000, 'a') + "\nb\n", std::string(1023, 'a')},
    {"nothing", "", ""},
};

// A colour DIZ as its author drew it: each line, or each character, behind
// a colour code, and the colours reset at the end of each line.
std::string colourLines(int lines, int width, bool eachCharacter) {
  // A line starts with a 10-byte colour code and ends with a 4-byte reset. With `eachCharacter`, a
  // block takes 6 bytes but shows one column, so 44 columns cost 278 bytes without the line end.
  std::string text;
  for (int i = 0; i < lines; ++i) {
    text += "\x1B[1;3" + std::to_string(i % 8) + ";4" + std::to_string((i + 1) % 8) + "m";
    for (int k = 0; k < width; ++k) text += (eachCharacter ? "\x1B[3" + std::to_string(k % 8) + "m" : "") + "\xDB";
    text += "\x1B[0m\r\n";
  }
  return text;
}

// Works out the expected text without calling dizDescription: the first `lines` lines, without
// carriage returns or the last line feed. `lines` must be at least 1 and the text must hold that
// many line feeds, because a failed find returns npos, and npos + 1 wraps to 0 and starts again
// from the beginning.
std::string firstLines(const std::string& text, std::size_t lines) {
  std::size_t end = 0;
  for (std::size_t i = 0; i < lines; ++i) end = text.find('\n', end) + 1;
  std::string kept = text.substr(0, end - 1);
  kept.erase(std::remove(kept.begin(), kept.end(), '\r'), kept.end());
  return kept;
}

// The limits count what a caller sees: colour codes take no room of the
// 10 lines of 1023 characters, a cursor-forward takes the columns it moves
// on, and a line that shows nothing at the end is dropped like a blank one.
const DescriptionCase kColourDescriptions[] = {
    {"colour_codes_do_not_count", colourLines(17, 44, true), firstLines(colourLines(17, 44, true), 10)},
    {"colour_lines_up_to_1023_shown", colourLines(10, 101, false), firstLines(colourLines(10, 101, false), 10)},
    {"the_colour_line_past_1023_shown_goes", colourLines(10, 103, false),
     firstLines(colourLines(10, 103, false), 9)},
    {"cursor_forward_counts_its_columns", std::string(600, 'a') + "\n\x1B[422Cb\n", std::string(600, 'a')},
    {"a_line_of_codes_alone_at_the_end_goes", "\x1B[31mred\n\x1B[0m\n\x1B[0m \n", "\x1B[31mred"},
};
// In these rows line feeds count as shown characters: ten lines of 101 make 1010 + 9 = 1019 and
// fit, while ten of 103 make 1039, so the tenth goes. The cursor-forward line shows 422 + 1
// columns, and 600 + 1 + 423 = 1024 is one too many.
INSTANTIATE_TEST_SUITE_P(ColourTexts, DizDescription, ::testing::ValuesIn(kColourDescriptions),
                         [](const auto& test) { return std::string(test.param.label); });

// However little of it shows, the stored text never outgrows what a
// listing's description field holds (3999 bytes), so that the listing can
// write it back: the line that would carry it past goes.
TEST(DizDescriptionBytes, StayWithinTheDescriptionField) {
  // A line is 60 codes of 7 bytes and one letter, 421 bytes in all. Nine lines with their line
  // feeds take 3797 bytes, and the tenth would make 4219. Only 19 characters would show, so it is
  // the byte limit alone that drops it.
  std::string heavy;
  for (int i = 0; i < 10; ++i) {
    for (int k = 0; k < 60; ++k) heavy += "\x1B[1;31m";
    heavy += "x\n";
  }
  EXPECT_EQ(dizDescription(heavy), firstLines(heavy, 9));
}

}  // namespace
}  // namespace tarvick::fsys_tool
