#include "listing/listing_text.h"

#include <gtest/gtest.h>

namespace tarvick::fsys_tool {
namespace {

fsys::FileRecord file(std::string name, std::int64_t size, std::int64_t downloads,
                      std::optional<std::string> description) {
  fsys::FileRecord f;
  f.name = std::move(name);
  f.size = size;
  f.downloads = downloads;
  f.dateWord = 63581;  // 2024-02-29
  f.description = std::move(description);
  return f;
}

TEST(TextListing, AnAreaWithItsHeaderAndEveryDescriptionLine) {
  std::string text = textListingArea(
      {1, "Utilities", 3, 12345},
      {file("PKZ204G.EXE", 2048, 42, "Archiver.\n second line\n"),
       file("A_LONGER_NAME.ZIP", 10000, 7, std::nullopt),
       file("X.ZIP", 297, 0, "")},
      *CodePage::named("utf-8"));
  EXPECT_EQ(text,
            "Area 1  Utilities\n"
            "3 files, 12345 bytes\n" +
                std::string(79, '-') +
                "\n"
                "PKZ204G.EXE         2048  2024-02-29  42  Archiver.\n"
                "                                          second line\n"
                "A_LONGER_NAME.ZIP  10000  2024-02-29   7\n"
                "X.ZIP                297  2024-02-29   0\n"
                "\n");
}

const CodePage& page(const char* name) { return *CodePage::named(name); }

TEST(TextListing, EncodingsOfTheSameBytes) {
  struct Case {
    const char* label;
    std::string bytes;
    const char* encoding;  // the list's
    std::string shown;
    const char* codePage = "cp437";  // the area's
    std::size_t lacking = 0;
  } cases[] = {
      {"Cp437AsUtf8", "GAME\x82 \xC9\xCD\xBB", "utf-8", "GAMEé ╔═╗"},
      {"Cp437Kept", "GAME\x82 \xC9\xCD\xBB", "cp437", "GAME\x82 \xC9\xCD\xBB"},
      {"Utf8BackToCp437", "GAMEé ╔═╗", "cp437", "GAME\x82 \xC9\xCD\xBB"},
      {"ControlsAsGlyphs", "a\x1b[31mb\tc", "utf-8", "a←[31mb c"},
      {"ControlsAsQuestionMarks", "a\x1b[31mb\tc\x07\x7F", "cp437", "a?[31mb c??"},
      // C1 and bidirectional controls are control characters too, however
      // they are stored: as UTF-8, or as the bytes of an ISO-8859 area.
      {"C1AndBidiOfUtf8AsQuestionMarks", "a\xC2\x9B" "2J \xC2\x9D" "0;t\xC2\x9C EVIL\xE2\x80\xAE" "PIZ \xD8\x9C",
       "cp437", "a?2J ?0;t? EVIL?PIZ ?"},
      {"C1OfAUtf8AreaAsQuestionMarks", "\xC2\x9B" "2J caf\xC3\xA9", "cp437", "?2J caf\x82", "utf-8"},
      {"C1OfIsoLatinAsQuestionMarks", "\x9B" "2J caf\xE9 \x9D", "cp437", "?2J caf\x82 ?", "iso-8859-1"},
      {"C1KeptOutOfALatinList", "\x9B" "2J caf\xE9", "iso-8859-1", "?2J caf\xE9", "iso-8859-1"},
      {"Cp437CentIsNoControl", "\x9B\x9D", "cp437", "\x9B\x9D"},
      {"C1AsCodePointsInUtf8", "a\xC2\x9B" "2J", "utf-8", "a<U+009B>2J"},
      // An area in another code page: its letters, its own bytes where the
      // list is in its code page, and what the list's code page lacks as "?".
      {"Cp866AsUtf8", "\x88\xA3\xE0\xA0 \xC9\xCD\xBB", "utf-8", "Игра ╔═╗", "cp866"},
      {"Cp866Kept", "\x88\xA3\xE0\xA0", "cp866", "\x88\xA3\xE0\xA0", "cp866"},
      {"Cp866InACp437List", "\x88\xA3\xE0\xA0 \xC9\xCD\xBB", "cp437", "???? \xC9\xCD\xBB", "cp866", 4},
      {"Cp850InACp437List", "CAF\x90 \xB7 cr\x8Ame", "cp437", "CAF\x90 ? cr\x8Ame", "cp850", 1},
      {"Cp850InACp866List", "CAF\x90 cr\x8Ame", "cp866", "CAF? cr?me", "cp850", 2},
      {"Cp1250InACp437List", "\xC8" "esk\xE1 p\xF8\xEDru\xE8ka", "cp437", "?esk\xA0 p?\xA1ru?ka", "cp1250", 3},
      {"Cp437InACp866List", "CAF\x90 \xC9\xCD\xBB", "cp866", "CAF? \xC9\xCD\xBB", "cp437", 1},
      {"Utf8OfACp866AreaInACp437List", "Игра", "cp437", "????", "cp866", 4},
      {"Utf8IntoCp866", "Игра", "cp866", "\x88\xA3\xE0\xA0", "cp866"},
      {"Utf8OfAUtf8AreaIntoCp866", "Игра €", "cp866", "\x88\xA3\xE0\xA0 ?", "utf-8", 1},
      {"Utf8PartlyInCp437", "Café €", "cp437", "Caf\x82 ?", "cp437", 1},
      // A byte its own code page does not define is no character at all.
      {"UndefinedByte", "a\x98z", "cp1251", "a?z", "cp1251", 1},
  };
  for (const Case& c : cases) {
    std::size_t lacking = 0;
    EXPECT_EQ(encodedText(c.bytes, page(c.encoding), page(c.codePage), false, &lacking), c.shown) << c.label;
    EXPECT_EQ(lacking, c.lacking) << c.label;
  }
  // Columns are aligned by characters on UTF-8, by bytes in a code page.
  for (const char* encoding : {"utf-8", "cp437"}) {
    std::string text = textListingArea({2, "Games", 1, 1}, {file("\x82\x82\x82.ZIP", 1, 1, "d")},
                                       page(encoding));
    EXPECT_NE(text.find(encodedText("\x82\x82\x82.ZIP", page(encoding), CodePage::standard()) + "       1  2024-02-29  1  d\n"),
              std::string::npos)
        << text;
  }
}

// What the list's code page lacks is counted where it is written, in the
// area's name and in each file's name and description lines, and only
// there: measuring the columns counts nothing.
TEST(TextListing, CountsWhatTheEncodingLacks) {
  ListedArea area{1, "\x94\xA0\xA9\xAB\xEB", 1, 100};  // Файлы
  area.codePage = &page("cp866");
  std::size_t lacking = 0;
  EXPECT_EQ(textListingAreaHeader(area, page("cp437"), &lacking).substr(0, 13), "Area 1  ?????");
  EXPECT_EQ(lacking, 5u);
  const fsys::FileRecord russian = file("\x88\x83\x90\x80.ZIP", 100, 3, "\x8D\xAE\xA2\xA0\xEF\n \xA8\xA3\xE0\xA0");
  TextColumns columns;
  measureTextEntry(columns, russian, page("cp437"), page("cp866"));
  EXPECT_EQ(textListingEntry(columns, russian, page("cp437"), page("cp866"), &lacking),
            "????.ZIP      100  2024-02-29  3  ?????\n"
            "                                  ????\n");
  EXPECT_EQ(lacking, 5u + 4 + 5 + 4);
  lacking = 0;
  textListingArea(area, {russian}, page("cp866"), &lacking);
  EXPECT_EQ(lacking, 0u);
}

TEST(TextListing, Totals) {
  ListingTotals totals;
  totals.add({1, "A", 3, 100});
  totals.add({2, "B", 1, 1});
  EXPECT_EQ(textListingTotals(totals),
            std::string(79, '=') + "\nTotal: 4 files, 101 bytes in 2 areas\n");
}

}  // namespace
}  // namespace tarvick::fsys_tool
