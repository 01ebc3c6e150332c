/*
 * Checks the drawing, the width count and the detection of control sequences on short texts. The
 * colour cases form a table of input and expected runs, compared in one loop; the other tests
 * state their texts directly.
 */
#include "text/ansi_art.h"

#include <gtest/gtest.h>

namespace tarvick::fsys_tool {
namespace {

// In CursorForwardHeldToALine the letter takes one column, leaving 1022 blanks of 1023. In
// UnknownCodesIgnored 38, 5 and 196 are taken as three separate codes, none of which set knows.
// Literals are split after an ESC where a digit follows, as the hexadecimal escape would swallow
// it.
TEST(DrawArt, ColoursAsADosScreenDrawsThem) {
  struct Case {
    const char* label;
    std::string text;
    std::vector<ArtRun> runs;
  } cases[] = {
      {"Plain", "plain", {{"plain", 7, 0}}},
      {"Foreground", "\x1B[31mred", {{"red", 1, 0}}},
      {"BoldIsBright", "\x1B[1;34mblue", {{"blue", 12, 0}}},
      {"BrightForegroundCode", "\x1B[93my", {{"y", 11, 0}}},
      {"Background", "\x1B[44;33mx", {{"x", 3, 4}}},
      {"BrightBackgroundCode", "\x1B[105mx", {{"x", 7, 13}}},
      {"ResetByEmptyCode", "\x1B[1;31ma\x1B[mb", {{"a", 9, 0}, {"b", 7, 0}}},
      {"NotBold", "\x1B[1;32ma\x1B[22mb", {{"a", 10, 0}, {"b", 2, 0}}},
      {"Reverse", "\x1B[31;44;7ma\x1B[27mb", {{"a", 4, 1}, {"b", 1, 4}}},
      {"Defaults", "\x1B[31;44ma\x1B[39;49mb", {{"a", 1, 4}, {"b", 7, 0}}},
      {"ColoursGoOnAcrossLines", "\x1B[32ma\nb", {{"a\nb", 2, 0}}},
      {"RunsOfOneColourJoin", "\x1B[31ma\x1B[31mb\x1B[0;31mc", {{"abc", 1, 0}}},
      {"CursorForwardIsBlanks", "a\x1B[3Cb\x1B[Cc", {{"a   b c", 7, 0}}},
      {"CursorForwardInTheBackground", "\x1B[41m\x1B[2C", {{"  ", 7, 1}}},
      {"CursorForwardHeldToALine", "a\x1B[99999C", {{"a" + std::string(1022, ' '), 7, 0}}},
      {"OtherSequencesDropped", "\x1B[2Ja\x1B[1;1Hb\x1B[?25lc\x1B[sd", {{"abcd", 7, 0}}},
      {"UnknownCodesIgnored", "\x1B[38;5;196ma", {{"a", 7, 0}}},
      {"LoneEscapeAndItsByteDropped", "a\x1B" "7b\x1B", {{"ab", 7, 0}}},
      {"CutSequenceDropped", "a\x1B[1;3", {{"a", 7, 0}}},
      {"OtherControlsKept", "a\x01\tb", {{"a\x01\tb", 7, 0}}},
  };
  // The label tells which case failed, since EXPECT_EQ lets the loop go on.
  for (const Case& c : cases) EXPECT_EQ(drawArt(c.text), c.runs) << c.label;
}

TEST(DrawArt, PlainArtKeepsTheLayoutWithoutColours) {
  EXPECT_EQ(plainArt("\x1B[1;31m\xDB\xDB\x1B[2C\x1B[0m\xB0\n\x1B[44m \x1B[m!"), "\xDB\xDB  \xB0\n !");
}

TEST(ShownWidth, CountsColumnsNotCodes) {
  EXPECT_EQ(shownWidth("\x1B[1;31mab\x1B[0m"), 2u);
  // One column for each letter and five for the move make 7.
  EXPECT_EQ(shownWidth("a\x1B[5Cb"), 7u);
  EXPECT_EQ(shownWidth("a\x1B[Cb"), 3u);
  // Unlike here, drawArt drops a lone ESC.
  EXPECT_EQ(shownWidth("\x1B"), 1u) << "a lone ESC is a byte the terminal shows";
  EXPECT_TRUE(holdsControlSequences("x\x1B[0m"));
  EXPECT_FALSE(holdsControlSequences("x\x1B"));
  EXPECT_FALSE(holdsControlSequences("x\x1B" "7"));
}

}  // namespace
}  // namespace tarvick::fsys_tool
