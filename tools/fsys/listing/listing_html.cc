/*
 * Builds the listing's HTML as strings and hands them back for the caller to join. A page is
 * htmlListingBegin(), then for each area htmlListingAreaBegin(), its rows and
 * htmlListingAreaEnd(), and last htmlListingEnd(); each piece leaves tags open that a later one
 * closes, so the order matters. A record becomes cells in htmlFileCells(), where its stored texts
 * are escaped, and htmlFileRow() only joins them. The pieces share no state but the constant
 * stylesheet and table head.
 */
#include "listing/listing_html.h"

#include <filesystem>

#include "command.h"
#include "text/ansi_art.h"
#include "text/display_text.h"
#include "text/web_text.h"

namespace tarvick::fsys_tool {
namespace {

// Widths in rem, not in characters of a font, and a fixed table layout:
// a column is as wide in one table as in every other, whatever it holds.
// Narrow screens get one block per file, the sizes with their bytes; the
// descriptions keep their lines and their box-drawing art in a monospaced
// face.
constexpr std::string_view kStylesheet = R"css(:root{color-scheme:light dark;font-family:system-ui,sans-serif;line-height:1.4}
body{margin:0 auto;max-width:80rem;padding:0 1rem 2rem}
h1{margin:.25rem 0;font-size:1.6rem}
a{color:#2a6fdb}
.site{margin:1rem 0 0}
.sum{color:#777;margin:.25rem 0}
nav.pages{display:flex;flex-wrap:wrap;gap:.25rem .75rem;margin:.75rem 0}
nav.pages [aria-current]{font-weight:bold}
table{border-collapse:collapse;table-layout:fixed;width:100%;margin:.25rem 0 1rem}
th,td{text-align:left;vertical-align:top;padding:.3rem .5rem;border-bottom:1px solid #8886;overflow-wrap:anywhere}
th{border-bottom-width:2px}
tfoot th,tfoot td{border-bottom:0;border-top:2px solid #8886;font-weight:bold}
.c-name{width:10rem}.c-area{width:11rem}.c-size{width:6.5rem}.c-date{width:7rem}.c-count{width:7.5rem}
.n{text-align:right;white-space:nowrap}
.d{white-space:nowrap}
.name{font-family:ui-monospace,monospace}
.desc{font-family:ui-monospace,monospace;white-space:pre-wrap}
.sha{display:block;opacity:.7;font-size:.85em;white-space:nowrap}
.desc.art{white-space:pre;overflow-wrap:normal;overflow-x:auto}
.ansi{background:#000;color:#aaa;line-height:1.2}
.f0{color:#000}.f1{color:#a00}.f2{color:#0a0}.f3{color:#a50}.f4{color:#00a}.f5{color:#a0a}.f6{color:#0aa}
.f8{color:#555}.f9{color:#f55}.f10{color:#5f5}.f11{color:#ff5}.f12{color:#55f}.f13{color:#f5f}.f14{color:#5ff}.f15{color:#fff}
.b1{background:#a00}.b2{background:#0a0}.b3{background:#a50}.b4{background:#00a}.b5{background:#a0a}.b6{background:#0aa}.b7{background:#aaa}
.b8{background:#555}.b9{background:#f55}.b10{background:#5f5}.b11{background:#ff5}.b12{background:#55f}.b13{background:#f5f}.b14{background:#5ff}.b15{background:#fff}
tr:target{background:#fd04}
@media (max-width:40rem){
colgroup,thead{display:none}
table,tbody,tfoot,tr,td,th{display:block}
tr{padding:.4rem 0;border-bottom:1px solid #8886}
td,th,tfoot th,tfoot td{border:0;padding:.1rem 0}
.name{font-weight:bold}
.n,.d{display:inline-block;text-align:left;margin-right:1rem}
[data-label]::before{content:attr(data-label) " ";color:#777}
td[title]::after{content:" (" attr(title) ")";color:#777}
}
)css";

// What only the one page has: the areas' sections and their contents.
constexpr std::string_view kPageStyle = R"css(body>header{margin-top:1rem}
h2{margin:1.5rem 0 .25rem;font-size:1.3rem}
nav.areas ol{padding-left:1.5rem}
)css";

// The order here has to match the cells of htmlFileRow(). The last column has no width class, so
// under the fixed layout the description takes whatever the other four leave.
constexpr std::string_view kFileColumns =
    "<colgroup><col class=\"c-name\"><col class=\"c-size\"><col class=\"c-date\"><col class=\"c-count\">"
    "<col></colgroup>\n<thead><tr><th>Name</th><th class=\"n\">Size</th><th class=\"d\">Date</th>"
    "<th class=\"n\">Downloads</th><th>Description</th></tr></thead>\n";

// The contents' links and the sections' ids both come from here, so they agree. The rows' ids
// begin with "f", as in "f7", and cannot clash with "area-7".
std::string anchor(std::int64_t area) { return "area-" + std::to_string(area); }

// The result is already escaped and goes into the page as it is. An area without a name is just
// "Area 4", and only a name needs the code page, which must then not be null.
std::string areaTitle(const ListedArea& area) {
  std::string title = "Area " + std::to_string(area.number);
  if (!area.name.empty()) title += " \u00b7 " + htmlText(area.name, *area.codePage);
  return title;
}

std::string newFilesOf(std::int64_t days) {
  return "New files of the last " + countText(days, "day", "days");
}

// Only line feeds at the very end go, all of them: "one\n\ntwo\n\n" becomes "one\n\ntwo". In a
// cell that keeps line feeds they would show as empty lines.
std::string withoutEndingLineFeeds(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// Each run in a span of its colours, the screen's light grey on black
// left bare; the text of every run escaped as any other.
std::string artHtml(std::string_view description, const CodePage& page) {
  std::string out;
  for (const ArtRun& run : drawArt(withoutEndingLineFeeds(std::string(description)))) {
    const std::string text = htmlText(run.bytes, page);
    // The .ansi rule gives the whole cell these two colours, and the stylesheet has no .f7 or .b0,
    // so a span would add nothing.
    if (run.foreground == 7 && run.background == 0) {
      out += text;
      continue;
    }
    // Only a colour that differs from the cell's gets a class: 11 on 4 gives "f11 b4", 1 on 0
    // gives "f1", and 7 on 4 gives "b4" without a leading space.
    std::string classes;
    if (run.foreground != 7) classes += "f" + std::to_string(run.foreground);
    if (run.background != 0) classes += std::string(classes.empty() ? "" : " ") + "b" + std::to_string(run.background);
    out += "<span class=\"" + classes + "\">" + text + "</span>";
  }
  return out;
}

}  // namespace

std::string htmlText(std::string_view bytes) { return htmlText(bytes, CodePage::standard()); }

std::string htmlText(std::string_view bytes, const CodePage& page) {
  // The mapping comes first and the escaping last, so the references added below are not mapped
  // themselves. A text must pass through here once: "&amp;" comes out as "&amp;amp;", which a
  // browser shows as "&amp;".
  const std::string text = terminalText(bytes, page, true);
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Going byte by byte cannot split a character, since the bytes of a multibyte UTF-8 character
    // are all 0x80 or above and match none of these cases. Both kinds of quotes are replaced, so
    // the result also fits inside an attribute.
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// The path is made absolute first, so a bare file name yields the current directory's name, and
// ".." is resolved: "one/../two/./File_Areas" gives "two". A file in the root directory has no
// directory name, and a path that cannot be resolved comes back empty; both give "All files". The
// result is not escaped yet.
std::string boardTitle(const std::string& areaFilePath) {
  std::error_code ignored;
  const std::filesystem::path areaFile =
      std::filesystem::weakly_canonical(std::filesystem::absolute(areaFilePath, ignored), ignored);
  const std::string name = areaFile.parent_path().filename().string();
  return name.empty() ? "All files" : name;
}

std::string_view listingStylesheet() { return kStylesheet; }

// On a narrow screen the stylesheet prints data-label before the value and title after it, so 2048
// bytes read "Size 2.0 KiB (2048 bytes)".
std::string htmlSizeCell(const std::optional<std::int64_t>& bytes) {
  return "<td class=\"n\" data-label=\"Size\" title=\"" + exactSize(bytes) + "\">" + humanSize(bytes) + "</td>";
}

std::string htmlFilesAndSize(std::int64_t files, std::int64_t bytes) {
  return countText(files, "file", "files") + ", <span title=\"" + exactSize(bytes) + "\">" + humanSize(bytes) +
         "</span>";
}

// Only `made` is escaped here; the files and size are markup already, and escaping them again
// would show the span's tags as text.
std::string htmlTotals(const ListingTotals& totals, std::string_view made) {
  return htmlFilesAndSize(totals.files, totals.bytes) + " in " + countText(totals.areas, "area", "areas") +
         ". Made " + htmlText(made) + ".";
}

std::string_view htmlFileColumns() { return kFileColumns; }

HtmlFileCells htmlFileCells(const fsys::FileRecord& file, const CodePage& page,
                            const std::optional<std::string>& linkBase,
                            const std::optional<std::string>& downloadPath, bool colours) {
  HtmlFileCells cells;
  // A record without an id gets "f0", so several of them would share one anchor.
  cells.id = "f" + std::to_string(file.id.value_or(0));
  cells.name = htmlText(file.name.value_or(""), page);
  // An empty download path counts as none. The name was escaped above and goes in unchanged, while
  // the link is escaped here as an attribute: "x=1&y=2" in the base becomes "x=1&amp;y=2".
  if (linkBase && downloadPath && !downloadPath->empty())
    cells.name = "<a href=\"" + htmlText(downloadLink(*linkBase, *downloadPath, file.name.value_or(""))) + "\">" +
                 cells.name + "</a>";
  // Unlike the other fields this one holds its own td tags, so htmlFileRow() must not wrap it in
  // another cell.
  cells.size = htmlSizeCell(file.size);
  cells.date = dateOf(file.dateWord);
  cells.downloads = numberText(file.downloads);
  // value_or() returns a temporary, which the const reference keeps alive to the end of the
  // function.
  const std::string& description = file.description.value_or("");
  if (holdsControlSequences(description)) {
    cells.laidOut = true;
    cells.coloured = colours;
    // Without colours the codes are removed before htmlText(), which would otherwise show each
    // escape byte as a "←" glyph.
    cells.description = colours ? artHtml(description, page) : htmlText(plainArt(withoutEndingLineFeeds(description)), page);
  } else {
    // The layout is judged on the stored text, before pageDescription() takes out the blanks that
    // the import put in: "Line one\n line two" is shown as "Line one\nline two".
    cells.laidOut = laidOutByAuthor(description);
    cells.description = htmlText(pageDescription(description), page);
  }
  return cells;
}

// Coloured is tested first because coloured art is laid out as well, and would otherwise lose its
// black ground.
std::string htmlDescriptionCell(const HtmlFileCells& cells) {
  return std::string(cells.coloured  ? "<td class=\"desc art ansi\">"
                     : cells.laidOut ? "<td class=\"desc art\">"
                                     : "<td class=\"desc\">") +
         cells.description + "</td>";
}

std::string htmlFileRow(const HtmlFileCells& cells) {
  return "<tr id=\"" + cells.id + "\"><td class=\"name\">" + cells.name + "</td>" + cells.size +
         "<td class=\"d\" data-label=\"Date\">" + cells.date + "</td><td class=\"n\" data-label=\"Downloads\">" +
         cells.downloads + "</td>" + htmlDescriptionCell(cells) + "</tr>\n";
}

// With newDays set, the page's title and its summary say so, while the h1 stays the board's title
// alone. Both stylesheets go inline, which keeps the page in one piece. The main element is left
// open for the areas.
std::string htmlListingBegin(const HtmlPageSettings& settings, const std::vector<ListedArea>& areas,
                             const ListingTotals& totals) {
  const std::string title = htmlText(settings.title);
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<meta name=\"generator\" content=\"fsys listing\">\n<title>" +
      (settings.newDays ? newFilesOf(*settings.newDays) + " \u00b7 " : std::string()) + title + "</title>\n<style>" +
      std::string(kStylesheet) + std::string(kPageStyle) + "</style>\n</head>\n<body>\n<header>\n<h1>" + title +
      "</h1>\n<p class=\"sum\">" + (settings.newDays ? newFilesOf(*settings.newDays) + ": " : std::string()) +
      htmlTotals(totals, settings.made) + "</p>\n</header>\n<nav class=\"areas\" aria-label=\"Areas\">\n<h2>Areas</h2>\n<ol>\n";
  // Areas without files are listed too; their sections exist, so the links have a target.
  for (const ListedArea& area : areas)
    out += "<li><a href=\"#" + anchor(area.number) + "\">" + areaTitle(area) + "</a> <span class=\"sum\">(" +
           htmlFilesAndSize(area.files, area.bytes) + ")</span></li>\n";
  return out + "</ol>\n</nav>\n<main>\n";
}

std::string htmlListingAreaBegin(const ListedArea& area) {
  std::string out = "<section id=\"" + anchor(area.number) + "\">\n<h2>" + areaTitle(area) +
                    "</h2>\n<p class=\"sum\">" + htmlFilesAndSize(area.files, area.bytes) + "</p>\n";
  // An empty area gets no table. htmlListingAreaEnd() makes the same test on `files`, so both need
  // the same value, or the table's tags would not pair up.
  if (area.files == 0) return out;
  return out + "<table>\n" + std::string(kFileColumns) + "<tbody>\n";
}

std::string htmlListingAreaEnd(const ListedArea& area) {
  return area.files == 0 ? "</section>\n" : "</tbody>\n</table>\n</section>\n";
}

// Closes the main element that htmlListingBegin() opened. Given the same settings and totals, the
// footer repeats the summary at the top.
std::string htmlListingEnd(const HtmlPageSettings& settings, const ListingTotals& totals) {
  return "</main>\n<footer>\n<p class=\"sum\">Total: " + htmlTotals(totals, settings.made) +
         "</p>\n</footer>\n</body>\n</html>\n";
}

}  // namespace tarvick::fsys_tool
