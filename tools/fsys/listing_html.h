// The listing as one self-contained web page: no outside files and no
// script, readable on a phone and on a wide screen. A table of contents
// links to each area's section; each area has a table of its files (name,
// size as a person reads it with the bytes in its title, date, downloads,
// the description with its lines, as
// shownDescription() gives them); the totals and
// the time the page was made close it. Every text is UTF-8, the stored
// bytes read in their area's code page as fsys shows them everywhere, and
// escaped for HTML.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fsys/records.h"
#include "listing_area.h"

namespace tarvick::fsys_tool {

// The bytes as text of an HTML page: fsys's display mapping in the code
// page (control characters as their CP437 glyphs, line feeds kept), then
// &, <, >, " and ' as character references.
std::string htmlText(std::string_view bytes, const CodePage& page);
std::string htmlText(std::string_view bytes);  // a text of no area

// A file's or an area's size as a table cell: as a person reads it, the
// exact bytes in its title (shown beside it on a narrow screen).
std::string htmlSizeCell(const std::optional<std::int64_t>& bytes);

// The page up to the first area: head, title, summary, table of contents.
std::string htmlListingBegin(std::string_view title, std::string_view made,
                             const std::vector<ListedArea>& areas, const ListingTotals& totals);
// An area's section, written piece by piece as its files are read: the
// beginning (with the table's head when the area has files), one row per
// file, the end. htmlListingArea() is the three of them at once.
std::string htmlListingAreaBegin(const ListedArea& area);
std::string htmlListingFile(const fsys::FileRecord& file, const CodePage& page);
std::string htmlListingAreaEnd(const ListedArea& area);
std::string htmlListingArea(const ListedArea& area, const std::vector<fsys::FileRecord>& files);
std::string htmlListingEnd(std::string_view made, const ListingTotals& totals);

}  // namespace tarvick::fsys_tool
