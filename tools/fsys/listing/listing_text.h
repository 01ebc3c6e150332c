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

// utf8: the bytes as fsys shows them everywhere (display_text.h), read in
// the area's code page, control characters as their CP437 glyphs. cp437:
// the stored bytes (each area's in its own code page), a UTF-8 text whose
// characters the area's code page has turned back into it, a tab as a
// blank and other control characters as "?", so that the list is plain
// text for the board's DOS users.
enum class TextEncoding { kUtf8, kCp437 };

std::string encodedText(std::string_view bytes, TextEncoding encoding, const CodePage& page,
                        bool keepLineFeeds = false);

std::string textListingTitle(std::string_view title, TextEncoding encoding);
// The widths of an area's columns: the widest name, size and download
// count of its files. A listing measures the area's files in one pass and
// writes them in a second, so that it never holds more than one of them.
struct TextColumns {
  std::size_t name = 12;  // a DOS name (8.3) fills it; a longer one widens it
  std::size_t size = 1;
  std::size_t downloads = 1;
};
// `page`: the code page of the file's area.
void measureTextEntry(TextColumns& columns, const fsys::FileRecord& file, TextEncoding encoding,
                      const CodePage& page);
// An area's header: number, name, files and bytes, a rule.
std::string textListingAreaHeader(const ListedArea& area, TextEncoding encoding);
// One file's entry: its line and its further description lines.
std::string textListingEntry(const TextColumns& columns, const fsys::FileRecord& file,
                             TextEncoding encoding, const CodePage& page);
// An area's header and its files' entries, aligned in columns, then a
// blank line (the blank line alone ends an area written entry by entry).
std::string textListingArea(const ListedArea& area, const std::vector<fsys::FileRecord>& files,
                            TextEncoding encoding);
std::string textListingTotals(const ListingTotals& totals);

}  // namespace tarvick::fsys_tool
