/*
 * Builds the web page as strings that the caller joins in order: the beginning, then for each area
 * its beginning, its rows and its end, and last the closing part. The functions share no state, so
 * the totals and each area's counts must be known before the first row is made. Titles, names and
 * descriptions go through htmlText(), which maps the bytes to UTF-8 and then escapes them. The
 * contents and the sections are tied together by the ids that anchor() makes.
 */
#include "listing_html.h"

#include "command.h"
#include "display_text.h"
#include "web_text.h"

namespace tarvick::fsys_tool {
namespace {

// Narrow screens get one block per file instead of a table row, with the
// number cells labelled; the descriptions keep their lines and their
// box-drawing art in a monospaced face.
constexpr const char* kStyle = R"css(
:root{color-scheme:light dark;font-family:system-ui,sans-serif;line-height:1.4}
body{margin:0 auto;max-width:80rem;padding:0 1rem 2rem}
h1{margin:1rem 0 .25rem}
h2{margin:1.5rem 0 .25rem}
nav ol{padding-left:1.5rem}
a{color:#2a6fdb}
table{border-collapse:collapse;table-layout:fixed;width:100%;margin:.25rem 0 1rem}
.c-name{width:10rem}.c-size{width:6.5rem}.c-date{width:7rem}.c-count{width:7.5rem}
th,td{text-align:left;vertical-align:top;padding:.3rem .6rem;border-bottom:1px solid #8886}
th{border-bottom-width:2px}
.n{text-align:right;white-space:nowrap}
.d{white-space:nowrap}
.name{font-family:ui-monospace,monospace;overflow-wrap:anywhere}
.desc{font-family:ui-monospace,monospace;white-space:pre-wrap;overflow-wrap:anywhere}
.sum,footer{color:#777}
@media (max-width:40rem){
colgroup,thead{display:none}
table,tbody,tr,td{display:block}
tr{padding:.4rem 0;border-bottom:1px solid #8886}
td{border:0;padding:.1rem 0}
.name{font-weight:bold;white-space:normal;overflow-wrap:anywhere}
.n,.d{display:inline-block;text-align:left;margin-right:1rem}
.n::before,.d::before{content:attr(data-label) " ";color:#777}
td[title]::after{content:" (" attr(title) ")";color:#777}
}
)css";

// Used for both the link in the contents and the section's id, so that the two agree: area 3 gives
// "area-3". Area numbers must differ within a page, or two sections would share one id.
std::string anchor(std::int64_t area) { return "area-" + std::to_string(area); }

// An area without a name is shown by its number alone, with no separator after it.
std::string areaTitle(const ListedArea& area) {
  std::string title = "Area " + std::to_string(area.number);
  if (!area.name.empty()) title += " \u00b7 " + htmlText(area.name, *area.codePage);
  return title;
}

// Gives, for 1 and 2048, "1 file, 2048 bytes".
std::string summary(std::int64_t files, std::int64_t bytes) {
  return countText(files, "file", "files") + ", " + countText(bytes, "byte", "bytes");
}

}  // namespace

// 2048 bytes show as "2.0 KiB" with "2048 bytes" in the title. The narrow layout in kStyle prints
// the title of any cell that has one, so a title given to another cell would appear there too.
std::string htmlSizeCell(const std::optional<std::int64_t>& bytes) {
  return "<td class=\"n\" data-label=\"Size\" title=\"" + exactSize(bytes) + "\">" + humanSize(bytes) + "</td>";
}

std::string htmlText(std::string_view bytes) { return htmlText(bytes, CodePage::standard()); }

// Mapping comes before escaping, so that the references are added to the final text. Going byte by
// byte is enough in UTF-8: the bytes of a longer character are all 0x80 or above and never equal
// one of the five escaped here.
std::string htmlText(std::string_view bytes, const CodePage& page) {
  std::string out;
  for (char c : terminalText(bytes, page, true)) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      // With both kinds of quotes escaped, the result can also stand inside an attribute's value.
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string htmlListingBegin(std::string_view title, std::string_view made,
                             const std::vector<ListedArea>& areas, const ListingTotals& totals) {
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<meta name=\"generator\" content=\"fsys listing\">\n<title>" +
      htmlText(title) + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n<header>\n<h1>" +
      htmlText(title) + "</h1>\n<p class=\"sum\">" + summary(totals.files, totals.bytes) + " in " +
      countText(totals.areas, "area", "areas") + ". Made " + htmlText(made) +
      ".</p>\n</header>\n<nav aria-label=\"Areas\">\n<h2>Areas</h2>\n<ol>\n";
  // Areas without files are listed as well; they have a section, so their link has somewhere to
  // go.
  for (const ListedArea& area : areas)
    out += "<li><a href=\"#" + anchor(area.number) + "\">" + areaTitle(area) +
           "</a> <span class=\"sum\">(" + summary(area.files, area.bytes) + ")</span></li>\n";
  return out + "</ol>\n</nav>\n<main>\n";
}

std::string htmlListingAreaBegin(const ListedArea& area) {
  std::string out = "<section id=\"" + anchor(area.number) + "\">\n<h2>" + areaTitle(area) +
                    "</h2>\n<p class=\"sum\">" + summary(area.files, area.bytes) + "</p>\n";
  // No files, no table. htmlListingAreaEnd() decides by the same count, so both must be given the
  // same area, or the table's tags do not match.
  if (area.files == 0) return out;
  // The columns stand in the order of the cells in htmlListingFile(). The last one has no width of
  // its own and, in the fixed table layout, takes the room the others leave.
  return out +
         "<table>\n<colgroup><col class=\"c-name\"><col class=\"c-size\"><col class=\"c-date\">"
         "<col class=\"c-count\"><col></colgroup>\n<thead><tr><th>Name</th><th class=\"n\">Size</th>"
         "<th class=\"d\">Date</th><th class=\"n\">Downloads</th><th>Description</th></tr></thead>\n"
         "<tbody>\n";
}

// A missing name or description gives an empty cell, so that each row keeps five cells. The labels
// are seen only on a narrow screen, where the table's head is hidden.
std::string htmlListingFile(const fsys::FileRecord& f, const CodePage& page) {
  return "<tr><td class=\"name\">" + htmlText(f.name.value_or(""), page) + "</td>" + htmlSizeCell(f.size) +
         "<td class=\"d\" data-label=\"Date\">" + dateOf(f.dateWord) +
         "</td><td class=\"n\" data-label=\"Downloads\">" + numberText(f.downloads) +
         "</td><td class=\"desc\">" + htmlText(shownDescription(f.description.value_or("")), page) +
         "</td></tr>\n";
}

std::string htmlListingAreaEnd(const ListedArea& area) {
  return area.files == 0 ? "</section>\n" : "</tbody>\n</table>\n</section>\n";
}

// The count in `area`, not the length of `files`, decides whether there is a table. With a count
// of 0, `files` must be empty, or its rows would stand outside a table.
std::string htmlListingArea(const ListedArea& area, const std::vector<fsys::FileRecord>& files) {
  std::string out = htmlListingAreaBegin(area);
  for (const fsys::FileRecord& f : files) out += htmlListingFile(f, *area.codePage);
  return out + htmlListingAreaEnd(area);
}

std::string htmlListingEnd(std::string_view made, const ListingTotals& totals) {
  return "</main>\n<footer>\n<p>Total: " + summary(totals.files, totals.bytes) + " in " +
         countText(totals.areas, "area", "areas") + ". Made " + htmlText(made) +
         ".</p>\n</footer>\n</body>\n</html>\n";
}

}  // namespace tarvick::fsys_tool
