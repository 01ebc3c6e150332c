#include "text/display_text.h"

#include <gtest/gtest.h>

namespace tarvick::fsys_tool {
namespace {

TEST(DisplayText, ValidUtf8StaysAsItIs) {
  EXPECT_EQ(displayText("DEMO.ZIP"), "DEMO.ZIP");
  EXPECT_EQ(displayText("Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"),
            "Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80");
  EXPECT_EQ(displayText(""), "");
}

TEST(DisplayText, AnyOtherTextIsReadAsCp437) {
  EXPECT_EQ(displayText("CAF\x90.ZIP"), "CAF\xC3\x89.ZIP");         // É
  EXPECT_EQ(displayText("\xB0\xB1\xB2\xDB"), "░▒▓█");
  EXPECT_EQ(displayText("\x80\xFE\xFF"), "Ç■\xC2\xA0");  // 0xFF: no-break space
  EXPECT_EQ(displayText("\xE1\xE2\xE3"), "ßΓπ") << "a truncated sequence is not UTF-8";
  // One invalid byte makes the whole text CP437, also its valid-looking parts.
  EXPECT_EQ(displayText("\xC3\xA9 \x82"), "├⌐ é");
}

TEST(DisplayText, StrictUtf8) {
  EXPECT_TRUE(isValidUtf8("\xED\x9F\xBF"));        // U+D7FF
  EXPECT_FALSE(isValidUtf8("\xED\xA0\x80"));       // a surrogate
  EXPECT_FALSE(isValidUtf8("\xC0\xAF"));           // overlong slash
  EXPECT_FALSE(isValidUtf8("\xE0\x80\xAF"));       // overlong
  EXPECT_FALSE(isValidUtf8("\xF4\x90\x80\x80"));   // above U+10FFFF
  EXPECT_FALSE(isValidUtf8("\xC3"));               // cut short
  EXPECT_TRUE(isValidUtf8("\xF4\x8F\xBF\xBF"));    // U+10FFFF
}

TEST(TerminalText, ControlCharactersBecomeTheirGlyphs) {
  EXPECT_EQ(terminalText("a\x1B[31mb"), "a←[31mb");
  EXPECT_EQ(terminalText("\x01\x7F"), "☺⌂");
  EXPECT_EQ(terminalText("a\tb"), "a b");
  EXPECT_EQ(terminalText("one\n two"), "one◙ two");
  EXPECT_EQ(terminalText("one\n two", true), "one\n two");
  EXPECT_EQ(terminalText("\x90\x01"), "É☺");
}

// A terminal obeys C1 controls written as UTF-8 (U+009B is CSI, U+009D OSC,
// U+009C ST) and reorders text at the bidirectional controls; each is shown
// by its code point, every other character as it is.
TEST(TerminalText, C1AndBidirectionalControlsAreShownAsCodePoints) {
  struct Case {
    const char* bytes;
    const char* shown;
  };
  const Case cases[] = {
      {"\xC2\x80", "<U+0080>"},
      {"a\xC2\x9B" "31mb", "a<U+009B>31mb"},
      {"\xC2\x9D" "0;title\xC2\x9C", "<U+009D>0;title<U+009C>"},
      {"\xC2\x9F", "<U+009F>"},
      {"EVIL\xE2\x80\xAE" "PIZ.EXE", "EVIL<U+202E>PIZ.EXE"},
      {"\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD", "<U+202A><U+202B><U+202C><U+202D>"},
      {"\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9", "<U+2066><U+2067><U+2068><U+2069>"},
      {"\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C", "<U+200E><U+200F><U+061C>"},
      // Their neighbours stay as they are.
      {"\xC2\xA0\xC2\xA9", "\xC2\xA0\xC2\xA9"},
      {"\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA", "\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA"},
      {"\xE2\x82\xAC \xD8\x9B", "\xE2\x82\xAC \xD8\x9B"},
      // CP437 text never holds one: 0x9B there is the cent sign.
      {"\x9B\x90", "\xC2\xA2\xC3\x89"},
  };
  for (const Case& c : cases) EXPECT_EQ(terminalText(c.bytes), c.shown) << c.shown;
  EXPECT_EQ(terminalText("a\n\xC2\x85" "b", true), "a\n<U+0085>b");
}

TEST(CharacterCount, CountsCodePoints) {
  EXPECT_EQ(characterCount("DEMO"), 4u);
  EXPECT_EQ(characterCount("░▒▓"), 3u);
}

TEST(Cp437FromUtf8, TurnsTypedTextIntoStoredBytes) {
  EXPECT_EQ(cp437FromUtf8("CAFÉ.ZIP"), std::optional<std::string>("CAF\x90.ZIP"));
  EXPECT_EQ(cp437FromUtf8("DEMO.ZIP"), std::nullopt) << "ASCII needs no second look";
  EXPECT_EQ(cp437FromUtf8("€"), std::nullopt) << "not in CP437";
  EXPECT_EQ(cp437FromUtf8("\x90"), std::nullopt) << "not UTF-8";
}

}  // namespace
}  // namespace tarvick::fsys_tool
