// The all-files text list users download: a title, each area with a header
// (number, name, files, bytes) and one entry per file (name, size, date,
// downloads, every description line as shownDescription() gives them),
// and the totals at the end.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fsys/records.h"
#include "listing/listing_area.h"

namespace tarvick::fsys_tool {

// A list is written in one encoding, the code page `encoding`, whatever
// code pages its areas are in. UTF-8: the bytes as fsys shows them
// everywhere (display_text.h), read in the area's code page, control
// characters as their CP437 glyphs. A single-byte code page (CP437, the
// DOS code page, as a rule): each text read in its area's code page and
// written in the list's, a character the list's code page lacks as "?"
// (counted in `lacking`), a tab as a blank and every control character
// (below 0x20, 0x7F, C1 and bidirectional controls) as "?", so that the
// list is plain text for the board's DOS users.
std::string encodedText(std::string_view bytes, const CodePage& encoding, const CodePage& page,
                        bool keepLineFeeds = false, std::size_t* lacking = nullptr);

std::string textListingTitle(std::string_view title, const CodePage& encoding);
// The widths of an area's columns: the widest name, size and download
// count of its files. A listing measures the area's files in one pass and
// writes them in a second, so that it never holds more than one of them.
struct TextColumns {
  std::size_t name = 12;  // a DOS name (8.3) fills it; a longer one widens it
  std::size_t size = 1;
  std::size_t downloads = 1;
};
// `page`: the code page of the file's area.
void measureTextEntry(TextColumns& columns, const fsys::FileRecord& file, const CodePage& encoding,
                      const CodePage& page);
// An area's header: number, name, files and bytes, a rule. Each of these
// adds to `lacking` what the encoding lacks of what it writes.
std::string textListingAreaHeader(const ListedArea& area, const CodePage& encoding,
                                  std::size_t* lacking = nullptr);
// One file's entry: its line and its further description lines.
std::string textListingEntry(const TextColumns& columns, const fsys::FileRecord& file,
                             const CodePage& encoding, const CodePage& page,
                             std::size_t* lacking = nullptr);
// An area's header and its files' entries, aligned in columns, then a
// blank line (the blank line alone ends an area written entry by entry).
std::string textListingArea(const ListedArea& area, const std::vector<fsys::FileRecord>& files,
                            const CodePage& encoding, std::size_t* lacking = nullptr);
std::string textListingTotals(const ListingTotals& totals);

}  // namespace tarvick::fsys_tool
