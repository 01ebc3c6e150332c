/*
 * Checks that word search ignores letter case in the code page that the stored bytes are read in,
 * and that folding leaves bytes beyond ASCII beyond it. A table of queries runs with one page in
 * use, where the exact test and the early one must agree; a separate test uses two pages, where
 * they may differ. The last two tests call the folding functions directly.
 */
#include "text/text_search.h"

#include <gtest/gtest.h>

#include "support/case_name.h"

namespace tarvick::fsys_tool {
namespace {

struct SearchCase {
  const char* name;
  const char* words;  // as typed on a UTF-8 terminal
  std::string description;  // stored bytes
  const char* codePage;
  bool found;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SearchCase; without it a failing row is printed as raw bytes.
void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }

class TextSearchCases : public ::testing::TestWithParam<SearchCase> {};

TEST_P(TextSearchCases, MatchesWithoutRegardToCaseInTheAreasCodePage) {
  const SearchCase& c = GetParam();
  const CodePage& page = *CodePage::named(c.codePage);
  TextSearch search(c.words, {&page});
  EXPECT_EQ(search.matches(c.description, page), c.found);
  EXPECT_EQ(search.mayMatch(c.description), c.found) << "one code page in use: the same answer";
}

// In CP866 И folds from 0x88 to 0xA8 but Р from 0x90 to 0xE0, so no single offset serves both. The
// Czech literal is split after 0x9F because the "e" that follows would be read as another hex
// digit. Blanks alone give no words, so nothing can be missing from the description.
INSTANTIATE_TEST_SUITE_P(
    Words, TextSearchCases,
    ::testing::Values(
        SearchCase{"ascii any case", "DOOM shareware", "The Doom SHAREWARE release", "cp437", true},
        SearchCase{"every word must be there", "doom quake", "The Doom release", "cp437", false},
        SearchCase{"cafe capitals find small in cp437", "CAFÉ", "Un caf\x82 noir", "cp437", true},
        SearchCase{"cafe small finds capitals in cp437", "café", "CAF\x90 NOIR", "cp437", true},
        SearchCase{"cafe capitals find small in cp850", "CAFÉ", "Un caf\x82 noir", "cp850", true},
        SearchCase{"accent is no other letter", "CAFE", "Un caf\x82 noir", "cp437", false},
        SearchCase{"cyrillic capitals in cp866", "ИГРА", "\xAD\xAE\xA2\xA0\xEF \xA8\xA3\xE0\xA0", "cp866", true},
        SearchCase{"cyrillic small finds capitals in cp866", "игра", "\x8D\x8E\x82\x80\x9F \x88\x83\x90\x80", "cp866", true},
        SearchCase{"cyrillic in koi8-r", "Игра", "\xCE\xCF\xD7\xC1\xD1 \xC9\xC7\xD2\xC1", "koi8-r", true},
        SearchCase{"cyrillic in cp1251", "ИГРА", "\xED\xEE\xE2\xE0\xFF \xE8\xE3\xF0\xE0", "cp1251", true},
        SearchCase{"cyrillic io", "ЁЖ", "\xF1\xA6", "cp866", true},
        SearchCase{"czech in cp852", "ČESKÝ", "\x9F" "esk\xEC", "cp852", true},
        SearchCase{"a word the page cannot hold", "игра", "\xA8\xA3\xE0\xA0", "cp437", false},
        SearchCase{"utf-8 description in a cp866 area", "ИГРА", "новая игра", "cp866", true},
        SearchCase{"utf-8 area", "CAFÉ", "un café", "utf-8", true},
        SearchCase{"box art is no letter", "╔═╗", "\xC9\xCD\xBB", "cp437", true},
        SearchCase{"a blank-only query word list", "  ", "anything", "cp437", true}),
    testing::CaseNamer());

TEST(TextSearch, AFileOfAnotherAreaIsReadInItsOwnCodePage) {
  const CodePage& cp866 = *CodePage::named("cp866");
  const CodePage& cp437 = CodePage::standard();
  TextSearch search("ИГРА", {&cp437, &cp866});
  EXPECT_FALSE(search.asciiOnly());
  const std::string russian = "\xA8\xA3\xE0\xA0";  // "игра" in CP866, "¿úαá" in CP437
  // 0xA8 cannot begin a UTF-8 sequence, so the bytes are read in the page passed in.
  EXPECT_TRUE(search.matches(russian, cp866));
  EXPECT_FALSE(search.matches(russian, cp437));
  EXPECT_TRUE(search.mayMatch(russian)) << "before the area is known, any page in use";
  EXPECT_FALSE(search.mayMatch("no such word"));
}

TEST(FoldedUtf8, SmallLettersAndNothingMovedIntoAscii) {
  std::string folded;
  // Unicode gives the Kelvin sign the ASCII k as its small letter, which would break the rule that
  // nothing moves into ASCII.
  appendFoldedUtf8(folded, "ÉCOLE Игра \xE2\x84\xAA \xC3");  // Kelvin sign, a stray byte
  EXPECT_EQ(folded, "école игра \xE2\x84\xAA \xC3");
}

TEST(CodePageFold, AsciiAndHighBytesInLongTexts) {
  // Long enough for the eight-byte steps, with letters beyond ASCII inside.
  const std::string text = "ABCDEFGHIJKLMNOPQRSTUVWXYZ@[`{ \x80\x90\x8E" "ABCDEFGH";
  // The characters @ [ ` { border the two letter ranges and catch a bound that is off by one. The
  // text has 42 bytes, so steps of eight leave two over.
  std::string folded;
  CodePage::standard().appendFolded(folded, text);
  EXPECT_EQ(folded, "abcdefghijklmnopqrstuvwxyz@[`{ \x87\x82\x84" "abcdefgh");
}

}  // namespace
}  // namespace tarvick::fsys_tool
