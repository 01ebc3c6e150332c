#include "listing/listing_html.h"

#include <gtest/gtest.h>

namespace tarvick::fsys_tool {
namespace {

std::string rowOf(const fsys::FileRecord& f, const CodePage& page = CodePage::standard(),
                  const std::optional<std::string>& linkBase = std::nullopt,
                  const std::optional<std::string>& downloadPath = std::nullopt) {
  return htmlFileRow(htmlFileCells(f, page, linkBase, downloadPath));
}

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
  f.description = "\x8D\xAE\xA2\xA0\xEF \xA8\xA3\xE0\xA0 <1>\n \xC9\xCD\xBB";
  const std::string section = htmlListingAreaBegin(russian) + rowOf(f, *russian.codePage);
  for (const char* expected :
       {"<h2>Area 4 · Файлы</h2>", "<td class=\"name\">ИГРА.ZIP</td>",
        "<td class=\"desc\">Новая игра &lt;1&gt;\n╔═╗</td>"})
    EXPECT_NE(section.find(expected), std::string::npos) << expected << "\n" << section;
  std::string contents = htmlListingBegin({"Board", "2024-03-01 12:00", std::nullopt}, {russian}, {});
  EXPECT_NE(contents.find("Area 4 · Файлы</a>"), std::string::npos) << contents;
  EXPECT_EQ(htmlText("caf\xC3\xA9", *CodePage::named("cp866")), "café");
}

// tarvick breaks a long description into lines of its own and puts one
// blank before each line it breaks; that blank is its, not the author's.
// A text laid out by its author (a FILE_ID.DIZ, art drawn with blanks)
// keeps every blank, and is drawn without wrapping.
TEST(HtmlListing, ADescriptionLaidOutByItsAuthorKeepsEveryBlank) {
  struct Case {
    const char* label;
    std::string description;
    std::string cell;
  } cases[] = {
      {"Reflowed", "Line one of a text\n broken by the import\n", "<td class=\"desc\">Line one of a text\nbroken by the import</td>"},
      {"ReflowedAcrossALongWord", "Word\n\n longword", "<td class=\"desc\">Word\n\nlongword</td>"},
      {"ArtIndentedByTwo", "  /\\\n /  \\\n/____\\", "<td class=\"desc art\">  /\\\n /  \\\n/____\\</td>"},
      {"ArtWithLinesOfOneAndThreeBlanks", "\xDB\xDB\n \xDB\n   \xDB", "<td class=\"desc art\">██\n █\n   █</td>"},
      {"ArtWithAnUnindentedLine", "TITLE\nby someone\n  (c) 1994", "<td class=\"desc art\">TITLE\nby someone\n  (c) 1994</td>"},
      {"OneLine", "Just one line", "<td class=\"desc\">Just one line</td>"},
  };
  for (const Case& c : cases) {
    fsys::FileRecord f;
    f.description = c.description;
    EXPECT_NE(rowOf(f).find(c.cell), std::string::npos) << c.label << "\n" << rowOf(f);
  }
  // Art keeps each line's width: the page never wraps it.
  const std::string style(listingStylesheet());
  EXPECT_NE(style.find(".desc.art{white-space:pre;"), std::string::npos) << style;
}

// ANSI art is drawn in its colours, its text escaped like any other and
// no escape byte reaching the page; --plain keeps the drawing, not the
// colours. A description without codes is as it was.
TEST(HtmlListing, AnsiArtIsDrawnInItsColours) {
  fsys::FileRecord f;
  f.description = "\x1B[1;33;44m\xDB<b>\x1B[0m\x1B[2C&\n\x1B[31m\xB0\x1B[0m\n";
  const std::string coloured = htmlDescriptionCell(htmlFileCells(f, CodePage::standard(), std::nullopt, std::nullopt));
  EXPECT_EQ(coloured,
            "<td class=\"desc art ansi\"><span class=\"f11 b4\">█&lt;b&gt;</span>  &amp;\n<span class=\"f1\">░</span></td>");
  const std::string plain =
      htmlDescriptionCell(htmlFileCells(f, CodePage::standard(), std::nullopt, std::nullopt, false));
  EXPECT_EQ(plain, "<td class=\"desc art\">█&lt;b&gt;  &amp;\n░</td>");
  f.description = "No codes \x1B here";
  EXPECT_EQ(htmlDescriptionCell(htmlFileCells(f, CodePage::standard(), std::nullopt, std::nullopt)),
            "<td class=\"desc\">No codes ← here</td>");
}

TEST(HtmlListing, ContentsLinkToEachAreasSection) {
  std::vector<ListedArea> areas = {{1, "Utilities", 1, 2048}, {3, "<b>Odd</b>", 0, 0}};
  ListingTotals totals;
  for (const auto& a : areas) totals.add(a);
  const HtmlPageSettings settings{"Joe's <BBS>", "2024-03-01 12:00", std::nullopt};
  std::string page = htmlListingBegin(settings, areas, totals);
  fsys::FileRecord f;
  f.id = 7;
  f.name = "A&B.ZIP";
  f.size = 2048;
  f.downloads = 42;
  f.dateWord = 63581;
  f.description = "Line one\n line two";
  page += htmlListingAreaBegin(areas[0]) + rowOf(f) + htmlListingAreaEnd(areas[0]);
  page += htmlListingAreaBegin(areas[1]) + htmlListingAreaEnd(areas[1]);
  page += htmlListingEnd(settings, totals);

  EXPECT_EQ(page.rfind("<!DOCTYPE html>\n", 0), 0u);
  for (const char* expected :
       {"<meta charset=\"utf-8\">", "<title>Joe&#39;s &lt;BBS&gt;</title>", "<h1>Joe&#39;s &lt;BBS&gt;</h1>",
        "<p class=\"sum\">1 file, <span title=\"2048 bytes\">2.0 KiB</span> in 2 areas. Made 2024-03-01 12:00.</p>",
        "<li><a href=\"#area-1\">Area 1 · Utilities</a> <span class=\"sum\">(1 file, <span title=\"2048 "
        "bytes\">2.0 KiB</span>)</span></li>",
        "<li><a href=\"#area-3\">Area 3 · &lt;b&gt;Odd&lt;/b&gt;</a> <span class=\"sum\">(0 files, <span "
        "title=\"0 bytes\">0 B</span>)</span></li>",
        "<section id=\"area-1\">", "<section id=\"area-3\">",
        "<tr id=\"f7\"><td class=\"name\">A&amp;B.ZIP</td><td class=\"n\" data-label=\"Size\" title=\"2048 "
        "bytes\">2.0 KiB</td><td class=\"d\" data-label=\"Date\">2024-02-29</td><td class=\"n\" "
        "data-label=\"Downloads\">42</td><td class=\"desc\">Line one\nline two</td></tr>",
        "Total: 1 file, <span title=\"2048 bytes\">2.0 KiB</span> in 2 areas. Made 2024-03-01 12:00.</p>"})
    EXPECT_NE(page.find(expected), std::string::npos) << expected;
  // One stylesheet with the site, inline; the same columns in every table.
  EXPECT_NE(page.find("<style>" + std::string(listingStylesheet())), std::string::npos);
  EXPECT_NE(page.find(std::string(htmlFileColumns())), std::string::npos);
  // Self-contained: nothing is loaded from elsewhere, nothing runs.
  for (const char* absent : {"<script", "<link", "src=", "http:", "https:", "@import"})
    EXPECT_EQ(page.find(absent), std::string::npos) << absent;
  EXPECT_EQ(page.substr(page.size() - 8), "</html>\n");
}

TEST(HtmlListing, APageOfNewFilesSaysSoBesideTheBoardsTitle) {
  const HtmlPageSettings settings{"Board", "2024-03-01 12:00", 7};
  const std::string page = htmlListingBegin(settings, {}, {});
  EXPECT_NE(page.find("<title>New files of the last 7 days · Board</title>"), std::string::npos) << page;
  EXPECT_NE(page.find("<h1>Board</h1>\n<p class=\"sum\">New files of the last 7 days: 0 files"), std::string::npos)
      << page;
}

// A name links to the file when there is a link base and the area has a
// download path; the link is escaped as an attribute, the name as text.
TEST(HtmlListing, ANameLinksToItsFileWithALinkBase) {
  struct Case {
    const char* label;
    std::optional<std::string> linkBase, downloadPath;
    std::string nameCell;
  } cases[] = {
      {"NoLinkBase", std::nullopt, "FILES\\UTIL", "<td class=\"name\">A&amp;B&#39;.ZIP</td>"},
      {"NoDownloadPath", "https://bbs.example/dl", std::nullopt, "<td class=\"name\">A&amp;B&#39;.ZIP</td>"},
      {"EmptyDownloadPath", "https://bbs.example/dl", "", "<td class=\"name\">A&amp;B&#39;.ZIP</td>"},
      {"Linked", "https://bbs.example/get?x=1&y=2", "C:\\FILES\\UTIL",
       "<td class=\"name\"><a href=\"https://bbs.example/get?x=1&amp;y=2/FILES/UTIL/A%26B%27.ZIP\">A&amp;B&#39;.ZIP"
       "</a></td>"},
  };
  fsys::FileRecord f;
  f.name = "A&B'.ZIP";
  for (const Case& c : cases)
    EXPECT_NE(rowOf(f, CodePage::standard(), c.linkBase, c.downloadPath).find(c.nameCell), std::string::npos)
        << c.label << "\n" << rowOf(f, CodePage::standard(), c.linkBase, c.downloadPath);
}

TEST(HtmlListing, TheBoardsTitleIsTheNameOfTheAreaFilesDirectory) {
  struct Case {
    const char* areaFile;
    const char* title;
  } cases[] = {
      {"/srv/bbs/Joe's Board/File_Areas", "Joe's Board"},
      {"/srv/bbs/one/../two/./File_Areas", "two"},
      {"/File_Areas", "All files"},
  };
  for (const Case& c : cases) EXPECT_EQ(boardTitle(c.areaFile), c.title) << c.areaFile;
}

}  // namespace
}  // namespace tarvick::fsys_tool
