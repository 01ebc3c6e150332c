/*
 * Checks the code page tables from both sides, bytes to characters and characters back to bytes,
 * along with case folding and lookup by name. A parameterized test takes one row per code page and
 * runs it through decoding, encoding and folding, then tries the bytes above 0x7F one by one. The
 * plain tests after it cover what a row can't show: unknown names, bytes without a character,
 * broken UTF-8 and text a page lacks. The tests only read the shared pages, so their order doesn't
 * matter.
 */
#include "text/code_page.h"

#include <gtest/gtest.h>

#include "support/case_name.h"

namespace tarvick::fsys_tool {
namespace {

// Each code page with bytes of its own letters, written byte for byte, and
// what they stand for; the capitals, their small letters, and a text typed
// in UTF-8 that the code page holds.
struct PageCase {
  // Looks the page up and is also compared with its name(), so it has to be spelled in small
  // letters as the page spells it.
  const char* name;
  std::string bytes;
  std::string characters;
  std::string capitals;  // bytes
  std::string smalls;    // the same letters small, bytes
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the row's raw
// bytes.
void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }

class CodePages : public ::testing::TestWithParam<PageCase> {};

TEST_P(CodePages, ReadFoldAndWriteBackItsLetters) {
  const PageCase& c = GetParam();
  const CodePage* page = CodePage::named(c.name);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->name(), c.name);
  EXPECT_EQ(page->toUtf8(c.bytes), c.characters);
  EXPECT_EQ(page->fromUtf8(c.characters), std::optional<std::string>(c.bytes));
  std::string folded;
  page->appendFolded(folded, c.capitals);
  EXPECT_EQ(folded, c.smalls);
  // appendFolded adds to the end of its string, so the first result has to go before the second
  // call.
  folded.clear();
  page->appendFolded(folded, c.smalls);
  EXPECT_EQ(folded, c.smalls) << "small letters stay as they are";
  // ASCII is ASCII in every one of them.
  EXPECT_EQ(page->toUtf8("DEMO.ZIP 1-9"), "DEMO.ZIP 1-9");
  EXPECT_EQ(page->byteOf(U'A'), std::optional<unsigned char>('A'));
  // Each character a byte stands for is written back as that byte.
  for (unsigned b = 0x80; b < 0x100 && !page->isUtf8(); ++b) {
    // UTF-8 is left out because its bytes above 0x7F all give U+FFFD here. In cp1252, 0x80 gives €
    // and must come back as 0x80, while 0x81 gives U+FFFD and must come back as nothing. Two high
    // bytes sharing one character would fail, as byteOf can return only one of them.
    const char32_t character = page->character(static_cast<unsigned char>(b));
    EXPECT_EQ(page->byteOf(character), character == 0xFFFD ? std::nullopt : std::optional<unsigned char>(b))
        << std::hex << b;
  }
  EXPECT_EQ(page->byteOf(0xFFFD), std::nullopt);
  EXPECT_EQ(page->byteOf(0x1F600), std::nullopt) << "no code page has it";
}

// Literals are split where a letter such as the "e" of "esk" would be read as another digit of the
// hex escape. The distance from capital to small varies within a page: in cp866 0x80 folds to
// 0xA0, but 0x9F to 0xEF and 0xF0 to 0xF1.
INSTANTIATE_TEST_SUITE_P(
    Known, CodePages,
    ::testing::Values(
        PageCase{"cp437", "CAF\x90 \xC9\xCD\xBB\xB0\xDB \x81" "ber", "CAFÉ ╔═╗░█ über", "\x90\x8E\x99\x9A",
                 "\x82\x84\x94\x81"},
        PageCase{"cp850", "CAF\x90 \xD4t\x8A \xC9\xCD\xBB \xB7", "CAFÉ Ètè ╔═╗ À", "\x90\xD4\xB7\x8E",
                 "\x82\x8A\x85\x84"},
        PageCase{"cp852", "\xAC" "esk\xEC \x85" "r", "Český ůr", "\xAC\xA6\xB7", "\x9F\xA7\xD8"},
        PageCase{"cp866", "\x88\xA3\xE0\xA0 \xC9\xCD\xBB", "Игра ╔═╗", "\x80\x88\x9F\xF0", "\xA0\xA8\xEF\xF1"},
        PageCase{"koi8-r", "\xE9\xC7\xD2\xC1", "Игра", "\xE9\xE7\xF2\xE1\xB3", "\xC9\xC7\xD2\xC1\xA3"},
        PageCase{"koi8-u", "\xA4\xA6", "єі", "\xB4\xB6", "\xA4\xA6"},
        PageCase{"cp1250", "\xC8" "esk\xFD", "Český", "\xC8\x8A", "\xE8\x9A"},
        PageCase{"cp1251", "\xC8\xE3\xF0\xE0", "Игра", "\xC8\xC0\xA8", "\xE8\xE0\xB8"},
        PageCase{"cp1252", "Caf\xE9 \x80", "Café €", "\xC9\xC4", "\xE9\xE4"},
        PageCase{"iso-8859-1", "Caf\xE9", "Café", "\xC9\xD6", "\xE9\xF6"},
        PageCase{"iso-8859-2", "\xA9" "koda", "Škoda", "\xA9\xC8", "\xB9\xE8"},
        PageCase{"iso-8859-5", "\xB8\xD3\xE0\xD0", "Игра", "\xB8\xB0", "\xD8\xD0"},
        PageCase{"iso-8859-15", "\xA4 \xBD", "€ œ", "\xBC\xC9", "\xBD\xE9"},
        PageCase{"utf-8", "Игра café", "Игра café", "ABC", "abc"}),
    testing::CaseNamer());

TEST(CodePage, NamesAreTheKnownOnesInAnyCase) {
  EXPECT_EQ(CodePage::standard().name(), "cp437");
  // Compares pointers: both spellings must give the same object, not an equal copy.
  EXPECT_EQ(CodePage::named("CP866"), CodePage::named("cp866"));
  EXPECT_EQ(CodePage::named("KOI8-R")->name(), "koi8-r");
  for (const char* unknown : {"", "cp999", "ebcdic", "utf8 ", "866"})
    EXPECT_EQ(CodePage::named(unknown), nullptr) << unknown;
  // A new code page changes this count and needs its own row in the table above.
  EXPECT_EQ(CodePage::names().size(), 14u);
  EXPECT_EQ(CodePage::nameList().rfind("cp437, cp850, cp852, cp866, koi8-r", 0), 0u);
  for (const std::string& name : CodePage::names()) EXPECT_NE(CodePage::named(name), nullptr) << name;
}

TEST(CodePage, BytesAPageDoesNotDefineAreReplacementCharacters) {
  // 0x98 is no character of CP1251, 0x81 none of CP1252.
  EXPECT_EQ(CodePage::named("cp1251")->toUtf8("a\x98z"), "a\uFFFDz");
  EXPECT_EQ(CodePage::named("cp1252")->toUtf8("\x81"), "\uFFFD");
  // U+FFFD is valid UTF-8, yet it must not be turned into one of the undefined bytes that decode
  // to it.
  EXPECT_EQ(CodePage::named("cp1252")->fromUtf8("\uFFFD"), std::nullopt);
}

TEST(CodePage, Utf8KeepsItsSequencesAndReplacesEachStrayByte) {
  const CodePage& utf8 = *CodePage::named("utf-8");
  EXPECT_TRUE(utf8.isUtf8());
  EXPECT_EQ(utf8.toUtf8("caf\xC3\xA9"), "café");
  // A sequence cut between two description lines, and a CP437 byte.
  EXPECT_EQ(utf8.toUtf8("caf\xC3\n \xA9 \x82"), "caf\uFFFD\n \uFFFD \uFFFD");
  EXPECT_EQ(utf8.fromUtf8("Игра"), std::optional<std::string>("Игра"));
  // A stray byte is replaced when decoding but refuses the whole text here.
  EXPECT_EQ(utf8.fromUtf8("\x82"), std::nullopt);
}

TEST(CodePage, TypedTextThePageLacksHasNoBytes) {
  EXPECT_EQ(CodePage::standard().fromUtf8("Игра"), std::nullopt);
  // The page holds c, a and f; the é alone is enough to refuse the text.
  EXPECT_EQ(CodePage::named("cp866")->fromUtf8("café"), std::nullopt);
  // 0x88 is И in cp866, but the argument is read as UTF-8, where a lone continuation byte is
  // invalid.
  EXPECT_EQ(CodePage::named("cp866")->fromUtf8("\x88"), std::nullopt) << "not UTF-8";
}

TEST(SmallLetter, FollowsUnicode) {
  EXPECT_EQ(smallLetter(U'A'), U'a');
  EXPECT_EQ(smallLetter(U'É'), U'é');
  EXPECT_EQ(smallLetter(U'Я'), U'я');
  // Ё lies 0x50 below its small letter, Я only 0x20, so one fixed offset for Cyrillic would fail
  // here.
  EXPECT_EQ(smallLetter(U'Ё'), U'ё');
  EXPECT_EQ(smallLetter(U'Č'), U'č');
  EXPECT_EQ(smallLetter(U'╔'), U'╔');
  EXPECT_EQ(smallLetter(U'1'), U'1');
}

}  // namespace
}  // namespace tarvick::fsys_tool
