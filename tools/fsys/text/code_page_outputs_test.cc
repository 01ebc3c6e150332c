// A board whose areas are written in four code pages, shown right by every
// output that turns stored bytes into characters, and kept byte for byte
// by the one that writes a FILES.BBS.
#include <gtest/gtest.h>

#include "fsys_tool_test_support.h"
#include "support/case_name.h"
#include "text/code_page.h"

namespace tarvick::fsys_tool {
namespace {

using testing::runTool;
using ToolRun = testing::Run;

// The stored bytes, written byte for byte: what each area's FILES.BBS held.
const std::string kRussianArea = "\x94\xA0\xA9\xAB\xEB";                    // Файлы, CP866
const std::string kRussianName = "\x88\x83\x90\x80.ZIP";                    // ИГРА.ZIP
const std::string kRussianText = "\x8D\xAE\xA2\xA0\xEF \xA8\xA3\xE0\xA0";  // Новая игра
const std::string kFrenchName = "CAF\x90.ZIP";                              // CAFÉ.ZIP, CP850
const std::string kFrenchText = "Caf\x82 cr\x8A" "me \xB7 point";           // Café crème À point
const std::string kCzechArea = "\xC8" "esk\xE9";                            // České, CP1250
const std::string kCzechName = "\x8A" "KODA.ZIP";                           // ŠKODA.ZIP
const std::string kCzechText = "\xC8" "esk\xE1 p\xF8\xED" "ru\xE8ka";       // Česká příručka
const std::string kBoxText = "\xC9\xCD\xBB \xB0\xB1\xB2\xDB";              // ╔═╗ ░▒▓█, CP437

class CodePageOutputs : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::writeFilebase(dir, {"FILES\\RU", "FILES\\FR", "FILES\\CZ", "FILES\\BOX"},
                           {{kRussianName, 1, 100, 3, 63581, 0, kRussianText.c_str()},
                            {kFrenchName, 2, 200, 4, 63581, 0, kFrenchText.c_str()},
                            {kCzechName, 3, 300, 5, 63581, 0, kCzechText.c_str()},
                            {"BOX.ZIP", 4, 400, 6, 63581, 0, kBoxText.c_str()}});
    // One line before the first block sets the board; blocks set their own.
    dir.write("File_Areas", "CODEPAGE cp866\n"
                            "AREABEGIN\nNAME " + kRussianArea + "\nDLPATH FILES\\RU\nAREAEND\n"
                            "AREABEGIN\nCODEPAGE cp850\nNAME Fran\x87" "ais\nDLPATH FILES\\FR\nAREAEND\n"
                            "AREABEGIN\nCODEPAGE CP1250\nNAME " + kCzechArea + "\nDLPATH FILES\\CZ\nAREAEND\n"
                            "AREABEGIN\nCODEPAGE cp437\nNAME Boxes\nDLPATH FILES\\BOX\nAREAEND\n");
    dir.write("tarvick.prm", "FILENAMESTART 1\nFILENAMELEN 12\nDLCOUNTERSTART 14\n"
                             "DLCOUNTERLEN 5\nFDESCSTART 20\n");
  }
  ToolRun run(std::vector<std::string> args, bool terminal = false) {
    args.insert(args.begin(), {"-d", dir.str()});
    return runTool(args, terminal);
  }
  tarvick::testing::TempDir dir;
};

struct OutputCase {
  const char* name;
  std::vector<std::string> args;
  bool terminal;
  std::vector<std::string> shown;
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }

class EveryOutput : public CodePageOutputs, public ::testing::WithParamInterface<OutputCase> {};

const std::vector<std::string> kAllLetters = {
    "ИГРА.ZIP", "Новая игра", "CAFÉ.ZIP", "Café crème À point",
    "ŠKODA.ZIP", "Česká příručka", "╔═╗ ░▒▓█"};

TEST_P(EveryOutput, ShowsEachAreasOwnLetters) {
  const OutputCase& c = GetParam();
  ToolRun r = run(c.args, c.terminal);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  for (const std::string& text : c.shown) EXPECT_NE(r.out.find(text), std::string::npos) << text << "\n" << r.out;
  // None of them read as CP437: "êâÉÇ" is ИГРА there, "è" the Š of CP1250.
  for (const char* wrong : {"êâÉÇ", "öá⌐½δ", "èKODA"}) EXPECT_EQ(r.out.find(wrong), std::string::npos) << wrong;
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, EveryOutput,
    ::testing::Values(
        OutputCase{"list tsv", {"list", "--format", "tsv"}, false, kAllLetters},
        OutputCase{"list on a terminal", {"list"}, true,
                   {"Файлы", "Français", "České", "ИГРА.ZIP", "Новая игра", "ŠKODA.ZIP", "╔═╗ ░▒▓█"}},
        OutputCase{"areas", {"areas", "--format", "tsv"}, false, {"Файлы", "Français", "České"}},
        OutputCase{"show typed in utf-8", {"show", "ИГРА.ZIP"}, false, {"ИГРА.ZIP\n", "1 Файлы", "Новая игра"}},
        OutputCase{"show of a cp1250 name", {"show", "ŠKODA.ZIP"}, false, {"ŠKODA.ZIP\n", "3 České", "Česká příručka"}},
        OutputCase{"find by pattern", {"find", "--format", "tsv", "*.ZIP"}, false, kAllLetters},
        OutputCase{"find by cyrillic words in capitals", {"find", "--format", "tsv", "--text", "НОВАЯ ИГРА"}, false,
                   {"ИГРА.ZIP", "Новая игра"}},
        OutputCase{"find by czech words in capitals", {"find", "--format", "tsv", "--text", "PŘÍRUČKA"}, false,
                   {"ŠKODA.ZIP"}},
        OutputCase{"export json", {"export"}, false,
                   {"\"name\":\"ИГРА.ZIP\"", "\"description\":\"Новая игра\"", "\"name\":\"CAFÉ.ZIP\"",
                    "\"name\":\"ŠKODA.ZIP\"", "\"description\":\"Česká příručka\"", "╔═╗ ░▒▓█"}},
        OutputCase{"export csv", {"export", "--format", "csv"}, false, kAllLetters},
        OutputCase{"text listing in utf-8", {"listing", "--format", "text", "--encoding", "utf8"}, false,
                   {"Area 1  Файлы", "Area 2  Français", "Area 3  České", "ИГРА.ZIP", "Новая игра",
                    "Café crème À point", "Česká příručka", "╔═╗ ░▒▓█"}},
        OutputCase{"web page", {"listing", "--format", "html"}, false,
                   {"Area 1 · Файлы</a>", "Area 3 · České</h2>", "<td class=\"name\">ИГРА.ZIP</td>",
                    "Новая игра</td>", "Café crème À point", "Česká příručka", "╔═╗ ░▒▓█"}}),
    tarvick::testing::CaseNamer());

TEST_F(CodePageOutputs, FindSpellsANameByTheCodePageOfEachArea) {
  // ИГРА.ZIP in CP437's bytes would be another name; only the CP866 area's
  // file is that name.
  ToolRun r = run({"find", "--format", "tsv", "ИГРА.ZIP"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out.find("ŠKODA"), std::string::npos);
  EXPECT_NE(r.out.rfind("1\tФайлы\tИГРА.ZIP\t", 0), std::string::npos) << r.out;
  // Small Cyrillic letters find it too: a pattern folds the letters of the
  // area's code page, and the CP437 area's bytes stay another name.
  ToolRun small = run({"find", "--format", "tsv", "игра.zip"});
  ASSERT_EQ(small.exitCode, 0) << small.err;
  EXPECT_EQ(small.out, r.out);
  EXPECT_EQ(run({"find", "--text", "игра", "--area", "4"}).exitCode, 1);
}

// Prune names the files it would remove in their letters too.
TEST_F(CodePageOutputs, PruneNamesFilesInTheirAreasCodePage) {
  ToolRun prune = run({"prune", "--missing", "--missing-directories", "--dry-run"});
  EXPECT_NE(prune.out.find("would remove  1 Файлы  ИГРА.ZIP  record"), std::string::npos) << prune.out << prune.err;
  EXPECT_NE(prune.out.find("3 České  ŠKODA.ZIP  record"), std::string::npos) << prune.out;
}

TEST_F(CodePageOutputs, FilesBbsKeepsTheStoredBytes) {
  ToolRun r = run({"listing", "1"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find(kRussianName), std::string::npos);
  EXPECT_NE(r.out.find(kRussianText), std::string::npos);
  // On a terminal it is shown in the area's letters, not sent raw.
  ToolRun shown = run({"listing", "1"}, true);
  EXPECT_NE(shown.out.find("ИГРА.ZIP"), std::string::npos) << shown.out;
  // The text listing's stored bytes too, in a list in the area's code page.
  ToolRun text = run({"listing", "--format", "text", "--encoding", "cp866", "1"});
  EXPECT_NE(text.out.find(kRussianName), std::string::npos);
  EXPECT_NE(text.out.find(kRussianText), std::string::npos);
  ToolRun czech = run({"listing", "--format", "text", "--encoding", "cp1250", "3"});
  EXPECT_NE(czech.out.find(kCzechText), std::string::npos);
}

// --dry-run's diff on a terminal reads as the listing does in its area's
// code page; in a pipe it is the listing's bytes, which patch applies.
TEST_F(CodePageOutputs, TheDiffOfADryRunIsShownInTheAreasCodePage) {
  dir.write("FILES/RU/FILES.BBS", kRussianName + "     [  1] " + kRussianText + "\r\n");
  testing::writtenBeforeTheImport(dir, "FILES/RU/FILES.BBS");
  ToolRun shown = run({"listing", "--in-place", "--dry-run", "1"}, true);
  ASSERT_EQ(shown.exitCode, 0) << shown.err;
  EXPECT_NE(shown.out.find("\n-ИГРА.ZIP     [  1] Новая игра♪\n+ИГРА.ZIP     [  3] Новая игра♪\n"),
            std::string::npos)
      << shown.out;
  EXPECT_EQ(shown.out.find("êâÉÇ"), std::string::npos) << "read as CP437";
  ToolRun piped = run({"listing", "--in-place", "--dry-run", "1"});
  ASSERT_EQ(piped.exitCode, 0) << piped.err;
  EXPECT_NE(piped.out.find("\n-" + kRussianName + "     [  1] " + kRussianText + "\r\n+" + kRussianName +
                           "     [  3] " + kRussianText + "\r\n"),
            std::string::npos)
      << piped.out;
}

// DESCRIPT.ION written to the screen reads as its area's code page, as the
// other listings do; in a pipe it is the file's bytes.
TEST_F(CodePageOutputs, ADescriptIonIsShownInTheAreasCodePage) {
  ToolRun shown = run({"listing", "--format", "descript-ion", "1"}, true);
  ASSERT_EQ(shown.exitCode, 0) << shown.err;
  EXPECT_NE(shown.out.find("ИГРА.ZIP Новая игра"), std::string::npos) << shown.out;
  EXPECT_EQ(shown.out.find("êâÉÇ"), std::string::npos) << "read as CP437";
  ToolRun piped = run({"listing", "--format", "descript-ion", "1"});
  ASSERT_EQ(piped.exitCode, 0) << piped.err;
  EXPECT_NE(piped.out.find(kRussianName + " " + kRussianText), std::string::npos) << piped.out;
}

// A list is one file in one code page: each area's letters are written in
// it, and what it lacks is "?", counted area by area on stderr.
TEST_F(CodePageOutputs, TheTextListIsWrittenInOneCodePage) {
  struct Case {
    const char* label;
    std::vector<std::string> args;
    std::vector<std::string> shown;
    std::vector<std::string> absent;
    std::string err;
  } cases[] = {
      {"areas of four code pages are written in cp437 by default",
       {"listing", "--format", "text"},
       {"Area 1  ?????\n", "????.ZIP", "????? ????", "Area 2  Fran\x87" "ais\n", "CAF\x90.ZIP",
        "Caf\x82 cr\x8Ame ? point", "Area 3  ?esk\x82\n", "?KODA.ZIP", "?esk\xA0 p?\xA1ru?ka",
        "\xC9\xCD\xBB \xB0\xB1\xB2\xDB"},
       {kRussianName, kRussianText, kCzechName, kCzechText},
       "fsys: area 1 Файлы: 18 characters that cp437 lacks are written as ?; --encoding cp866 or utf8 "
       "keeps them\n"
       "fsys: area 2 Français: 1 character that cp437 lacks is written as ?; --encoding cp850 or utf8 "
       "keeps it\n"
       "fsys: area 3 České: 5 characters that cp437 lacks are written as ?; --encoding cp1250 or utf8 "
       "keeps them\n"},
      {"a code page given",
       {"listing", "--format", "text", "--encoding", "CP866"},
       {"Area 1  " + kRussianArea + "\n", kRussianName, kRussianText, "Area 2  Fran?ais\n",
        "CAF?.ZIP", "\xC9\xCD\xBB \xB0\xB1\xB2\xDB"},
       {"????.ZIP"},
       "fsys: area 2 Français: 5 characters that cp866 lacks are written as ?; --encoding cp850 or utf8 "
       "keeps them\n"
       "fsys: area 3 České: 8 characters that cp866 lacks are written as ?; --encoding cp1250 or utf8 "
       "keeps them\n"},
      {"one area is written in its own code page",
       {"listing", "--format", "text", "1"},
       {"Area 1  " + kRussianArea + "\n", kRussianName, kRussianText},
       {"????"},
       ""},
      {"areas of one code page are written in it",
       {"listing", "--format", "text", "--codepage", "cp850"},
       {"CAF\x90.ZIP", kFrenchText, kRussianName},
       {"?"},
       ""},
  };
  for (const Case& c : cases) {
    ToolRun r = run(c.args);
    EXPECT_EQ(r.exitCode, 0) << c.label << r.err;
    EXPECT_EQ(r.err, c.err) << c.label;
    for (const std::string& text : c.shown) EXPECT_NE(r.out.find(text), std::string::npos) << c.label << ": " << text;
    for (const std::string& text : c.absent) EXPECT_EQ(r.out.find(text), std::string::npos) << c.label << ": " << text;
  }
  ToolRun unknown = run({"listing", "--format", "text", "--encoding", "ebcdic"});
  EXPECT_EQ(unknown.exitCode, 2);
  EXPECT_NE(unknown.err.find("ebcdic not in {utf8,cp437,cp850,"), std::string::npos) << unknown.err;
}

TEST_F(CodePageOutputs, TheOptionStandsForEveryAreaForOneRun) {
  ToolRun asCp437 = run({"list", "--format", "tsv", "--codepage", "cp437"});
  ASSERT_EQ(asCp437.exitCode, 0) << asCp437.err;
  EXPECT_NE(asCp437.out.find("êâÉÇ.ZIP"), std::string::npos) << asCp437.out;
  EXPECT_EQ(asCp437.out.find("ИГРА"), std::string::npos);
  // Given before the subcommand or after it.
  ToolRun asKoi8 = run({"--codepage", "KOI8-R", "show", "BOX.ZIP"});
  EXPECT_NE(asKoi8.out.find("им╩ ╟╠╡ш"), std::string::npos) << asKoi8.out;
}

TEST_F(CodePageOutputs, AnUnknownNameIsRefusedWithTheKnownOnes) {
  ToolRun bad = run({"--codepage", "cp999", "list"});
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_NE(bad.err.find("unknown code page cp999; known ones: cp437, cp850, cp852, cp866, koi8-r, koi8-u, "
                         "cp1250, cp1251, cp1252, iso-8859-1, iso-8859-2, iso-8859-5, iso-8859-15, utf-8"),
            std::string::npos)
      << bad.err;
  EXPECT_EQ(bad.out, "");
  // In the area file: said once for its line, and those areas read as CP437.
  dir.write("File_Areas", "CODEPAGE russian\nAREABEGIN\nNAME A\nDLPATH FILES\\RU\nAREAEND\n"
                          "AREABEGIN\nNAME B\nDLPATH FILES\\FR\nAREAEND\n");
  ToolRun listed = run({"list", "--format", "tsv"});
  EXPECT_EQ(listed.exitCode, 0);
  EXPECT_NE(listed.out.find("êâÉÇ.ZIP"), std::string::npos) << listed.out;
  EXPECT_EQ(listed.err, "fsys: " + (dir.path() / "File_Areas").string() +
                            " line 1: unknown code page russian (known ones: " + CodePage::nameList() +
                            "); its areas are shown as cp437\n");
}

}  // namespace
}  // namespace tarvick::fsys_tool
