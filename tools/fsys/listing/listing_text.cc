/*
 * Builds the text list as strings, in parts the caller joins: title, areas, totals. Text from the
 * records goes through encodedText, which reads it in its area's code page and writes it in the
 * list's. An area takes two passes: measureTextEntry widens a TextColumns over its files, then
 * textListingEntry pads each file to those widths. Characters the list cannot hold are counted
 * through `lacking`, a counter that is added to and never reset here.
 */
#include "listing/listing_text.h"

#include <algorithm>

#include "command.h"
#include "text/display_text.h"

namespace tarvick::fsys_tool {
namespace {

constexpr std::size_t kRuleWidth = 79;

// UTF-8 can take several bytes for one column ("é" is two), while in any other encoding here a
// byte is a column.
std::size_t widthOf(std::string_view text, const CodePage& encoding) {
  return encoding.isUtf8() ? characterCount(text) : text.size();
}

std::string padded(std::string text, std::size_t width, const CodePage& encoding, bool right) {
  std::size_t w = widthOf(text, encoding);
  // Text that is too wide is returned uncut; this also keeps the unsigned `width - w` from
  // wrapping.
  if (w >= width) return text;
  std::string blanks(width - w, ' ');
  return right ? blanks + text : text + blanks;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // A final line feed adds no empty line, but one in the middle does: "a\n\nb\n" gives "a", "",
  // "b".
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace

std::string encodedText(std::string_view bytes, const CodePage& encoding, const CodePage& page,
                        bool keepLineFeeds, std::size_t* lacking) {
  // `lacking` is left untouched on this path.
  if (encoding.isUtf8()) return terminalText(bytes, page, keepLineFeeds);
  // Printable ASCII, most of any listing, is the same in every code page.
  if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return c >= 0x20 && c < 0x7F; }))
    return std::string(bytes);
  const std::string text = displayText(bytes, page);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const char32_t c = nextCharacter(text, i);
    if (c == '\n' && keepLineFeeds) {
      out += '\n';
    } else if (c == '\t' || c == '\n') {
      out += ' ';
    } else if (c < 0x20 || c == 0x7F || isScreenControl(c)) {
      // Tested before byteOf(), so that a control character stays out even where the code page has
      // a byte for it. It is not counted as lacking.
      out += '?';
    } else if (std::optional<unsigned char> byte = encoding.byteOf(c)) {
      out += static_cast<char>(*byte);
    } else {
      out += '?';
      if (lacking) ++*lacking;
    }
  }
  return out;
}

std::string textListingTitle(std::string_view title, const CodePage& encoding) {
  return encodedText(title, encoding, CodePage::standard()) + '\n' + std::string(kRuleWidth, '=') + "\n\n";
}

void measureTextEntry(TextColumns& columns, const fsys::FileRecord& file, const CodePage& encoding,
                      const CodePage& page) {
  // Measures the name as it will be written, and passes no counter, or its lacking characters
  // would be counted twice.
  columns.name =
      std::max(columns.name, widthOf(encodedText(file.name.value_or(""), encoding, page), encoding));
  columns.size = std::max(columns.size, numberText(file.size).size());
  columns.downloads = std::max(columns.downloads, numberText(file.downloads).size());
}

std::string textListingAreaHeader(const ListedArea& area, const CodePage& encoding, std::size_t* lacking) {
  std::string out = "Area " + std::to_string(area.number);
  if (!area.name.empty()) out += "  " + encodedText(area.name, encoding, *area.codePage, false, lacking);
  return out + '\n' + countText(area.files, "file", "files") + ", " +
         countText(area.bytes, "byte", "bytes") + '\n' + std::string(kRuleWidth, '-') + '\n';
}

std::string textListingEntry(const TextColumns& columns, const fsys::FileRecord& file,
                             const CodePage& encoding, const CodePage& page, std::size_t* lacking) {
  constexpr std::size_t kDateWidth = 10;
  // With widths 17, 5 and 2 this is 17+2+5+2+10+2+2+2 = 42.
  const std::size_t descriptionColumn =
      columns.name + 2 + columns.size + 2 + kDateWidth + 2 + columns.downloads + 2;
  const std::vector<std::string> description =
      linesOf(encodedText(shownDescription(file.description.value_or("")), encoding, page, true, lacking));
  std::string out;
  std::string line = padded(encodedText(file.name.value_or(""), encoding, page, false, lacking), columns.name,
                            encoding, false) +
                     "  " + padded(numberText(file.size), columns.size, encoding, true) + "  " +
                     padded(dateOf(file.dateWord), kDateWidth, encoding, false) + "  " +
                     padded(numberText(file.downloads), columns.downloads, encoding, true);
  for (std::size_t k = 0; k < description.size(); ++k) {
    // Two short of the column, because the next statement adds two blanks.
    if (k) line = std::string(descriptionColumn - 2, ' ');
    line += "  " + description[k];
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + '\n';
  }
  // The loop wrote nothing, so the file's own line is still to be written.
  if (description.empty()) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + '\n';
  }
  return out;
}

std::string textListingArea(const ListedArea& area, const std::vector<fsys::FileRecord>& files,
                            const CodePage& encoding, std::size_t* lacking) {
  TextColumns columns;
  // Must cover every file before the first entry is written, since a later name may widen the
  // columns.
  for (const fsys::FileRecord& f : files) measureTextEntry(columns, f, encoding, *area.codePage);
  std::string out = textListingAreaHeader(area, encoding, lacking);
  for (const fsys::FileRecord& f : files) out += textListingEntry(columns, f, encoding, *area.codePage, lacking);
  return out + '\n';
}

std::string textListingTotals(const ListingTotals& totals) {
  return std::string(kRuleWidth, '=') + "\nTotal: " + countText(totals.files, "file", "files") +
         ", " + countText(totals.bytes, "byte", "bytes") + " in " +
         countText(totals.areas, "area", "areas") + '\n';
}

}  // namespace tarvick::fsys_tool
