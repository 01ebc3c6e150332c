/*
 * Checks the page by looking for exact pieces of HTML in it. The first test covers htmlText()
 * alone, the second an area whose bytes are in another code page, and the third a whole page
 * joined from its parts in the order a caller uses.
 */
#include "listing_html.h"

#include <gtest/gtest.h>

namespace tarvick::fsys_tool {
namespace {

// Stored text never counts as HTML already: "&amp;" in it becomes "&amp;amp;". Bytes that form
// valid UTF-8 are kept, while C9 CD BB, which do not, are read as box-drawing characters of CP437.
TEST(HtmlListing, EveryTextIsEscapedAndMapped) {
  struct Case {
    const char* label;
    std::string bytes;
    std::string html;
  } cases[] = {
      {"Markup", "<script>alert('x')</script>", "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"},
      {"Ampersand", "Tom & Jerry &amp;", "Tom &amp; Jerry &amp;amp;"},
      {"Quotes", "say \"hi\"", "say &quot;hi&quot;"},
      {"BoxDrawing", "\xC9\xCD\xBB \x82", "╔═╗ é"},
      {"Utf8Kept", "caf\xC3\xA9", "café"},
      {"ControlsAsGlyphs", "a\x1b[1mb\x01", "a←[1mb☺"},
      {"LinesKept", "one\n two", "one\n two"},
  };
  for (const Case& c : cases) EXPECT_EQ(htmlText(c.bytes), c.html) << c.label;
}

// An area's name and files are read in its code page, its box art too;
// a UTF-8 text stays UTF-8 whatever the area's code page.
TEST(HtmlListing, AnAreaIsShownInItsCodePage) {
  ListedArea russian{4, "\x94\xA0\xA9\xAB\xEB", 1, 10, CodePage::named("cp866")};
  fsys::FileRecord f;
  f.name = "\x88\x83\x90\x80.ZIP";
  // The blank that starts the second stored line is missing from the expected cell:
  // shownDescription() takes it away before the text is escaped.
  f.description = "\x8D\xAE\xA2\xA0\xEF \xA8\xA3\xE0\xA0 <1>\n \xC9\xCD\xBB";
  std::string section = htmlListingArea(russian, {f});
  for (const char* expected :
       {"<h2>Area 4 · Файлы</h2>", "<td class=\"name\">ИГРА.ZIP</td>",
        "<td class=\"desc\">Новая игра &lt;1&gt;\n╔═╗</td>"})
    EXPECT_NE(section.find(expected), std::string::npos) << expected << "\n" << section;
  std::string contents = htmlListingBegin("All files", "2024-03-01 12:00", {russian}, {});
  EXPECT_NE(contents.find("Area 4 · Файлы</a>"), std::string::npos) << contents;
  // The same call with a code page given: valid UTF-8 wins over cp866.
  EXPECT_EQ(htmlText("caf\xC3\xA9", *CodePage::named("cp866")), "café");
}

TEST(HtmlListing, ContentsLinkToEachAreasSection) {
  // The second area has markup in its name and no files, which covers the escaping of names and a
  // section without a table.
  std::vector<ListedArea> areas = {{1, "Utilities", 1, 2048}, {3, "<b>Odd</b>", 0, 0}};
  ListingTotals totals;
  // Added up before the page begins, because the summary at the top already shows the totals: here
  // 1 file and 2048 bytes in 2 areas.
  for (const auto& a : areas) totals.add(a);
  std::string page = htmlListingBegin("All files", "2024-03-01 12:00", areas, totals);
  fsys::FileRecord f;
  f.name = "A&B.ZIP";
  f.size = 2048;
  f.downloads = 42;
  f.dateWord = 63581;
  f.description = "Line one\n line two";
  page += htmlListingArea(areas[0], {f});
  page += htmlListingArea(areas[1], {});
  page += htmlListingEnd("2024-03-01 12:00", totals);

  // A backward search from position 0 can match only there, so this asks whether the page starts
  // with the doctype.
  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
  EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
  EXPECT_NE(page.find("<title>All files</title>"), std::string::npos);
  for (const char* expected :
       {"<li><a href=\"#area-1\">Area 1 · Utilities</a>",
        "<li><a href=\"#area-3\">Area 3 · &lt;b&gt;Odd&lt;/b&gt;</a> <span class=\"sum\">(0 files, "
        "0 bytes)</span></li>",
        "<section id=\"area-1\">", "<section id=\"area-3\">",
        "<tr><td class=\"name\">A&amp;B.ZIP</td><td class=\"n\" data-label=\"Size\" title=\"2048 bytes\">2.0 KiB</td>"
        "<td class=\"d\" data-label=\"Date\">2024-02-29</td><td class=\"n\" "
        "data-label=\"Downloads\">42</td><td class=\"desc\">Line one\nline two</td></tr>",
        "<p>Total: 1 file, 2048 bytes in 2 areas. Made 2024-03-01 12:00.</p>"})
    EXPECT_NE(page.find(expected), std::string::npos) << expected;
  // Self-contained: nothing is loaded from elsewhere, nothing runs.
  for (const char* absent : {"<script", "<link", "src=", "http:", "https:", "@import"})
    EXPECT_EQ(page.find(absent), std::string::npos) << absent;
  // "</html>" and its line feed are 8 characters, and nothing may follow them.
  EXPECT_EQ(page.substr(page.size() - 8), "</html>\n");
}

}  // namespace
}  // namespace tarvick::fsys_tool
