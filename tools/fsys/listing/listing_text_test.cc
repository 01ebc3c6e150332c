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
      TextEncoding::kUtf8);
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

TEST(TextListing, EncodingsOfTheSameBytes) {
  struct Case {
    const char* label;
    std::string bytes;
    TextEncoding encoding;
    std::string shown;
    const char* codePage = "cp437";
  } cases[] = {
      {"Cp437AsUtf8", "GAME\x82 \xC9\xCD\xBB", TextEncoding::kUtf8, "GAMEé ╔═╗"},
      {"Cp437Kept", "GAME\x82 \xC9\xCD\xBB", TextEncoding::kCp437, "GAME\x82 \xC9\xCD\xBB"},
      {"Utf8BackToCp437", "GAMEé ╔═╗", TextEncoding::kCp437, "GAME\x82 \xC9\xCD\xBB"},
      {"ControlsAsGlyphs", "a\x1b[31mb\tc", TextEncoding::kUtf8, "a←[31mb c"},
      {"ControlsAsQuestionMarks", "a\x1b[31mb\tc", TextEncoding::kCp437, "a?[31mb c"},
      // An area in another code page: its letters, and its own bytes kept.
      {"Cp866AsUtf8", "\x88\xA3\xE0\xA0 \xC9\xCD\xBB", TextEncoding::kUtf8, "Игра ╔═╗", "cp866"},
      {"Cp866Kept", "\x88\xA3\xE0\xA0", TextEncoding::kCp437, "\x88\xA3\xE0\xA0", "cp866"},
      {"Utf8BackToCp866", "Игра", TextEncoding::kCp437, "\x88\xA3\xE0\xA0", "cp866"},
      {"Utf8KeptInAUtf8Area", "Игра", TextEncoding::kCp437, "Игра", "utf-8"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(encodedText(c.bytes, c.encoding, *CodePage::named(c.codePage)), c.shown) << c.label;
  // Columns are aligned by characters on UTF-8, by bytes on CP437.
  for (TextEncoding encoding : {TextEncoding::kUtf8, TextEncoding::kCp437}) {
    std::string text = textListingArea({2, "Games", 1, 1}, {file("\x82\x82\x82.ZIP", 1, 1, "d")},
                                       encoding);
    EXPECT_NE(text.find(encodedText("\x82\x82\x82.ZIP", encoding, CodePage::standard()) + "       1  2024-02-29  1  d\n"),
              std::string::npos)
        << text;
  }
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
