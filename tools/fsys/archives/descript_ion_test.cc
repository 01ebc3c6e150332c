/*
 * Checks the DESCRIPT.ION code in both directions and the names that isBoardFile accepts. Tables
 * of cases drive the line parser, the update and the names, each row giving an input and the exact
 * result; the plain tests cover what needs files on disk or more than one call. Those that read
 * files build them in a temporary directory of their own, so no test depends on another. Expected
 * strings are compared byte for byte, line ends included, because the update promises to leave
 * foreign lines untouched.
 */
#include "archives/descript_ion.h"

#include <gtest/gtest.h>

#include "board_files.h"
#include "support/temp_dir.h"
#include "text/code_page.h"

namespace tarvick::fsys_tool {
namespace {

struct LineCase {
  const char* name;
  std::string line;
  // Empty when the line should name no file, which differs from an entry with an empty
  // description.
  std::optional<DescriptIonEntry> expected;
};

// Lets GoogleTest print a failing case by its name; it finds the function by the type of the
// argument, so it has to stay in the same namespace as the struct.
void PrintTo(const LineCase& each, std::ostream* out) { *out << each.name; }

class DescriptIonLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(DescriptIonLine, ReadsAsTheFileManagersWriteIt) {
  std::optional<DescriptIonEntry> entry = parseDescriptIonLine(GetParam().line);
  // ASSERT and not EXPECT: the lines below dereference both optionals, which is only valid once
  // they are known to agree.
  ASSERT_EQ(entry.has_value(), GetParam().expected.has_value());
  if (!entry) return;
  EXPECT_EQ(entry->name, GetParam().expected->name);
  EXPECT_EQ(entry->description, GetParam().expected->description);
}

// The explicit 13 in the 0x04 case is the ten characters of "A.ZIP text" and the three bytes after
// them. The name after each first brace becomes part of the test's name, so it has to be unique
// and without blanks or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Lines, DescriptIonLine,
    ::testing::Values(
        LineCase{"OneBlank", "PKZ204G.EXE PKZIP 2.04g archiver", DescriptIonEntry{"PKZ204G.EXE", "PKZIP 2.04g archiver"}},
        LineCase{"TabAndBlanks", "game.zip\t   A game  ", DescriptIonEntry{"game.zip", "A game"}},
        LineCase{"QuotedNameWithBlanks", "\"My Program.zip\" Does things", DescriptIonEntry{"My Program.zip", "Does things"}},
        LineCase{"TrailingFieldsAfter0x04", std::string("A.ZIP text\x04\x1b\x01", 13), DescriptIonEntry{"A.ZIP", "text"}},
        LineCase{"TotalCommanderLineBreaks", "B.ZIP first\\nsecond\x04\xC2", DescriptIonEntry{"B.ZIP", "first second"}},
        LineCase{"CodePageBytesKept", "C.ZIP \xDB\xB2 Box \xC9\xCD", DescriptIonEntry{"C.ZIP", "\xDB\xB2 Box \xC9\xCD"}},
        LineCase{"NameAlone", "LONELY.TXT", DescriptIonEntry{"LONELY.TXT", ""}},
        LineCase{"BlankLine", "   ", std::nullopt},
        LineCase{"UnclosedQuote", "\"broken name.zip text", std::nullopt}),
    [](const ::testing::TestParamInfo<LineCase>& each) { return std::string(each.param.name); });

TEST(DescriptIonWriting, QuotesNamesWithBlanksAndPutsTheDescriptionOnOneLine) {
  EXPECT_EQ(descriptIonLine("A.ZIP", "Line one\n line two"), "A.ZIP Line one line two");
  EXPECT_EQ(descriptIonLine("my file.zip", "Text"), "\"my file.zip\" Text");
  // A tab in the name forces quotes and is kept, while a tab in the text becomes a blank, as a tab
  // also separates fields.
  EXPECT_EQ(descriptIonLine("tab\tname", "a\tb"), "\"tab\tname\" a b");
  EXPECT_EQ(descriptIonLine("A.ZIP", " \n "), std::nullopt) << "no words: no line";
  EXPECT_EQ(descriptIonLine("a \"b\".zip", "Text"), std::nullopt) << "a quote inside a quoted name";
  // What is written reads back as the same text.
  std::optional<DescriptIonEntry> back = parseDescriptIonLine(*descriptIonLine("my file.zip", "Two\n words"));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->name, "my file.zip");
  EXPECT_EQ(back->description, "Two words");
}

TEST(DescriptIonReading, FindsNamesWithoutRegardToCaseFirstLineWinning) {
  tarvick::testing::TempDir dir;
  // The literals are split after \xBF and \x1A because a hex escape takes in every hex digit that
  // follows: the F of FIRST and the A of AFTER would become part of it.
  dir.write("files/descript.ion",
            "\xEF\xBB\xBF" "FIRST.ZIP The first\r\n\"with blank.zip\" Quoted\r\nfirst.zip A second line of it\r\n"
            "\x1A" "AFTER.ZIP after the end\r\n");
  DescriptIon d;
  ASSERT_TRUE(d.readDirectory((dir.path() / "files").string()));
  // The path keeps the lower-case spelling on disk, not the upper-case one of kDescriptIonName.
  EXPECT_EQ(d.path(), (dir.path() / "files/descript.ion").string());
  ASSERT_NE(d.find("First.Zip"), nullptr);
  EXPECT_EQ(*d.find("First.Zip"), "The first") << "the byte-order mark is no part of the name";
  ASSERT_NE(d.find("WITH BLANK.ZIP"), nullptr);
  EXPECT_EQ(*d.find("WITH BLANK.ZIP"), "Quoted");
  EXPECT_EQ(d.find("AFTER.ZIP"), nullptr) << "Ctrl-Z ends the file";

  DescriptIon none;
  EXPECT_TRUE(none.readDirectory(dir.str())) << "no DESCRIPT.ION is no error";
  EXPECT_EQ(none.size(), 0u);
  EXPECT_TRUE(none.path().empty());
}

// A DESCRIPT.ION in UTF-8 (it begins with the byte-order mark) becomes the
// bytes of a single-byte area; one without the mark is taken as it stands.
// add and diz read the DESCRIPT.ION of every directory they look at: one
// that is a FIFO must not hold them waiting for a writer.
TEST(DescriptIonReading, AFifoIsNoFileToReadAndIsNotWaitedOn) {
  tarvick::testing::TempDir dir;
  dir.directory("files");
  dir.fifo("files/DESCRIPT.ION");
  DescriptIon d;
  // Nobody opens the FIFO for writing, so an open that waits would hang the test here instead of
  // failing it.
  EXPECT_FALSE(d.read((dir.path() / "files/DESCRIPT.ION").string()));
  EXPECT_EQ(d.size(), 0u);
}

TEST(DescriptIonReading, AUtf8FileIsConvertedIntoTheAreasCodePage) {
  tarvick::testing::TempDir dir;
  // The text holds a two-byte e with acute accent, a two-byte Omega and the three-byte euro sign;
  // in CP437 the first two are 0x82 and 0xEA.
  dir.write("utf8/DESCRIPT.ION", "\xEF\xBB\xBF" "CAFE.ZIP Caf\xC3\xA9 \xCE\xA9\xE2\x82\xAC\r\n");
  dir.write("plain/DESCRIPT.ION", "CAFE.ZIP Caf\x82\r\n");
  DescriptIon utf8, plain;
  ASSERT_TRUE(utf8.readDirectory((dir.path() / "utf8").string()));
  ASSERT_TRUE(plain.readDirectory((dir.path() / "plain").string()));
  EXPECT_TRUE(utf8.utf8());
  EXPECT_FALSE(plain.utf8());
  const CodePage& cp437 = CodePage::standard();
  EXPECT_EQ(utf8.inCodePage(*utf8.find("cafe.zip"), cp437), "Caf\x82 \xEA?") << "the euro sign is no CP437 character";
  EXPECT_EQ(plain.inCodePage(*plain.find("cafe.zip"), cp437), "Caf\x82");
  const CodePage* unicode = CodePage::named("utf-8");
  ASSERT_NE(unicode, nullptr);
  // A UTF-8 area gets the bytes unchanged, so the euro sign survives there.
  EXPECT_EQ(utf8.inCodePage(*utf8.find("cafe.zip"), *unicode), "Caf\xC3\xA9 \xCE\xA9\xE2\x82\xAC");
}

struct UpdateCase {
  const char* name;
  std::string old;
  std::vector<DescribedFile> files;
  std::string expected;
};

void PrintTo(const UpdateCase& each, std::ostream* out) { *out << each.name; }

class DescriptIonUpdate : public ::testing::TestWithParam<UpdateCase> {};

TEST_P(DescriptIonUpdate, ChangesOnlyTheLinesOfTheFilebasesFiles) {
  std::vector<std::string> problems;
  EXPECT_EQ(updatedDescriptIon(GetParam().old, GetParam().files, problems), GetParam().expected);
  // A row for this table must hold only names that can be written; a refused name is tested on its
  // own below.
  EXPECT_TRUE(problems.empty());
}

// In the second case A.ZIP loses its 0x04 fields, because a changed line is written anew, while
// b.zip keeps even its tab, as its words are the same. In the third, the added line goes before
// the Ctrl-Z, since anything after it would not be read.
INSTANTIATE_TEST_SUITE_P(
    Edits, DescriptIonUpdate,
    ::testing::Values(
        UpdateCase{"NewFileInCrLf", "", {{"A.ZIP", "First\n line"}, {"B.ZIP", ""}, {"c d.zip", "Cee"}},
                   "A.ZIP First line\r\n\"c d.zip\" Cee\r\n"},
        UpdateCase{"OtherLinesStayByteForByte",
                   "SUBDIR  a folder\nA.ZIP old text\x04\x01\nb.zip\tSame words\n",
                   {{"a.zip", "New text"}, {"B.ZIP", "Same\n words"}},
                   "SUBDIR  a folder\nA.ZIP New text\nb.zip\tSame words\n"},
        UpdateCase{"MissingFilesAppendedInOrderBeforeCtrlZ", "X.ZIP ex\r\n\x1A",
                   {{"Y.ZIP", "why"}, {"X.ZIP", "ex"}}, "X.ZIP ex\r\nY.ZIP why\r\n\x1A"},
        UpdateCase{"LastLineWithoutLineEnd", "X.ZIP ex", {{"Y.ZIP", "why"}}, "X.ZIP ex\r\nY.ZIP why\r\n"},
        UpdateCase{"AFileWithoutDescriptionKeepsItsLine", "Q.ZIP kept\n", {{"Q.ZIP", ""}}, "Q.ZIP kept\n"},
        UpdateCase{"OnlyTheFirstLineOfANameChanges", "R.ZIP one\nR.ZIP two\n", {{"R.ZIP", "new"}},
                   "R.ZIP new\nR.ZIP two\n"}),
    [](const ::testing::TestParamInfo<UpdateCase>& each) { return std::string(each.param.name); });

TEST(DescriptIonUpdate, ANameThatCannotBeWrittenIsSaid) {
  std::vector<std::string> problems;
  // One refused name must not stop the rest: OK.ZIP is still written, with CR LF as old is empty.
  EXPECT_EQ(updatedDescriptIon("", {{"a \"b\" c", "text"}, {"OK.ZIP", "fine"}}, problems), "OK.ZIP fine\r\n");
  ASSERT_EQ(problems.size(), 1u);
  // Looks for the name only, so the wording of the message can change without breaking the test.
  EXPECT_NE(problems[0].find("a \"b\" c"), std::string::npos);
}

struct BoardFileCase {
  const char* name;
  const char* file;
  bool boardFile;
};

void PrintTo(const BoardFileCase& each, std::ostream* out) { *out << each.name; }

class BoardFiles : public ::testing::TestWithParam<BoardFileCase> {};

TEST_P(BoardFiles, AreTheListingItsCopiesAndDescriptIon) {
  EXPECT_EQ(isBoardFile(GetParam().file), GetParam().boardFile) << GetParam().file;
}

// The false rows mark the border: a number may follow .bak but a letter may not, and neither
// another extension nor one more letter makes a listing's copy.
INSTANTIATE_TEST_SUITE_P(
    Names, BoardFiles,
    ::testing::Values(BoardFileCase{"Listing", "Files.Bbs", true}, BoardFileCase{"OldBackup", "FILES.BAK", true},
                      BoardFileCase{"Backup", "FILES.BBS.bak", true}, BoardFileCase{"NumberedBackup", "files.bbs.bak.12", true},
                      BoardFileCase{"GnuBackup", "FILES.BBS.~3~", true}, BoardFileCase{"EditorBackup", "FILES.BBS~", true},
                      BoardFileCase{"DescriptIon", "descript.ion", true},
                      BoardFileCase{"DescriptIonBackup", "DESCRIPT.ION.bak", true},
                      BoardFileCase{"AnArchiveNamedLikeIt", "FILES.ZIP", false},
                      BoardFileCase{"NotANumber", "FILES.BBS.bak.x", false},
                      BoardFileCase{"LongerName", "FILES.BBSX", false}),
    [](const ::testing::TestParamInfo<BoardFileCase>& each) { return std::string(each.param.name); });

}  // namespace
}  // namespace tarvick::fsys_tool
