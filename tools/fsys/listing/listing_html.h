// The listing as web pages: what the one self-contained page and the site
// (listing_site.h) share, and the page itself.
//
// The page has no outside files and no script, and is readable on a phone
// and on a wide screen: the board's title, a table of contents linking to
// each area's section, a table per area of its files (name, linked to the
// file when there is a link base, size as a person reads it with the bytes
// in its title, date, downloads, the description with its lines, as
// shownDescription() gives them), the totals and the time it was made. It
// is written piece by piece as the files are read. Every text is UTF-8, the
// stored bytes read in their area's code page as fsys shows them
// everywhere, and escaped for HTML.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fsys/records.h"
#include "listing/listing_area.h"

namespace tarvick::fsys_tool {

// The bytes as text of an HTML page: fsys's display mapping in the code
// page (control characters as their CP437 glyphs, line feeds kept), then
// &, <, >, " and ' as character references.
std::string htmlText(std::string_view bytes, const CodePage& page);
std::string htmlText(std::string_view bytes);  // a text of no area

// The title of a page or site that is given none: the board's name, which
// is the name of the directory its area file is in.
std::string boardTitle(const std::string& areaFilePath);

// The one stylesheet of the listing's pages: the site's style.css, and
// inside the page.
std::string_view listingStylesheet();

// A file's or an area's size as a table cell: as a person reads it, the
// exact bytes in its title (shown beside it on a narrow screen).
std::string htmlSizeCell(const std::optional<std::int64_t>& bytes);
// "5 files, 9.0 KiB" with the exact bytes in the size's title.
std::string htmlFilesAndSize(std::int64_t files, std::int64_t bytes);
// "15 files, 18.6 KiB in 5 areas. Made 2024-03-01 12:00."
std::string htmlTotals(const ListingTotals& totals, std::string_view made);

// The head of a table of files (Name, Size, Date, Downloads, Description),
// its columns as wide in every table.
std::string_view htmlFileColumns();

// The cells of a file's row, each escaped: a row of a table of files, and
// the site's rows of the new files, are made of them.
struct HtmlFileCells {
  std::string id;    // the row's anchor: "f" and the record id
  std::string name;  // the name, a link to the file when it has one
  std::string size;  // the whole cell, htmlSizeCell()
  std::string date;
  std::string downloads;
  std::string description;
  bool laidOut = false;  // its author's lines (laidOutByAuthor()): drawn unwrapped
  bool coloured = false; // ANSI art drawn in its colours
};
// With a link base and a download path, the name links to the file there
// (downloadLink()); an area without a download path gets no links.
// A description holding ANSI codes is drawn as art (text/ansi_art.h): in
// its colours, or without them when `colours` is false.
HtmlFileCells htmlFileCells(const fsys::FileRecord& file, const CodePage& page,
                            const std::optional<std::string>& linkBase,
                            const std::optional<std::string>& downloadPath, bool colours = true);
// The file's row of a table of files, anchored by its id.
std::string htmlFileRow(const HtmlFileCells& cells);
// The description's cell, laid-out art marked so that it is not wrapped.
std::string htmlDescriptionCell(const HtmlFileCells& cells);

// What the page says of itself.
struct HtmlPageSettings {
  std::string title;                    // the board's
  std::string made;                     // when it was made
  std::optional<std::int64_t> newDays;  // only the files of these last days
};

// The page up to the first area: head, title, summary, table of contents.
std::string htmlListingBegin(const HtmlPageSettings& settings, const std::vector<ListedArea>& areas,
                             const ListingTotals& totals);
// An area's section, written piece by piece as its files are read: the
// beginning (with the table's head when the area has files), one row per
// file (htmlFileRow()), the end.
std::string htmlListingAreaBegin(const ListedArea& area);
std::string htmlListingAreaEnd(const ListedArea& area);
std::string htmlListingEnd(const HtmlPageSettings& settings, const ListingTotals& totals);

}  // namespace tarvick::fsys_tool
