/*
 * Lays out the plain text listing, either in UTF-8 or in CP437. The caller joins a title, one
 * block for each area and the totals. Text is converted by encodedText() before it is measured,
 * since widths are counted in the output's encoding. An area's columns are as wide as its longest
 * entries, so they can differ from one area to the next.
 */
#include "listing_text.h"

#include <algorithm>

#include "command.h"
#include "display_text.h"

namespace tarvick::fsys_tool {
namespace {

constexpr std::size_t kRuleWidth = 79;
// A DOS name (8.3) fills the name column; a longer one widens it.
constexpr std::size_t kNameColumn = 12;

// One character takes one column. In UTF-8 an "é" is two bytes but one column, while in CP437 each
// byte is a column.
std::size_t widthOf(std::string_view text, TextEncoding encoding) {
  return encoding == TextEncoding::kUtf8 ? characterCount(text) : text.size();
}

// A text that is already too wide is returned whole, never cut.
std::string padded(std::string text, std::size_t width, TextEncoding encoding, bool right) {
  std::size_t w = widthOf(text, encoding);
  if (w >= width) return text;
  std::string blanks(width - w, ' ');
  return right ? blanks + text : text + blanks;
}

// A line feed at the end adds no empty line, but one in the middle does: "a\n\nb\n" gives "a", ""
// and "b". An empty text gives no lines.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace

std::string encodedText(std::string_view bytes, TextEncoding encoding, bool keepLineFeeds) {
  if (encoding == TextEncoding::kUtf8) return terminalText(bytes, keepLineFeeds);
  // Text that cannot be converted from UTF-8 is taken to be in the board's bytes already and is
  // passed on as stored.
  std::string text = cp437FromUtf8(bytes).value_or(std::string(bytes));
  for (char& c : text) {
    // Compared as unsigned: where char is signed, a byte such as 0x82 would be negative and be
    // taken for a control character.
    auto b = static_cast<unsigned char>(c);
    if (c == '\n' && keepLineFeeds) continue;
    if (c == '\t' || c == '\n')
      c = ' ';
    else if (b < 0x20 || b == 0x7F)
      c = '?';
  }
  return text;
}

std::string textListingTitle(std::string_view title, TextEncoding encoding) {
  return encodedText(title, encoding) + '\n' + std::string(kRuleWidth, '=') + "\n\n";
}

// Works in two passes, because no line can be padded until the widest name, size and count are
// known.
std::string textListingArea(const ListedArea& area, const std::vector<fsys::FileRecord>& files,
                            TextEncoding encoding) {
  std::string out = "Area " + std::to_string(area.number);
  if (!area.name.empty()) out += "  " + encodedText(area.name, encoding);
  out += '\n' + countText(area.files, "file", "files") + ", " +
         countText(area.bytes, "byte", "bytes") + '\n' + std::string(kRuleWidth, '-') + '\n';

  struct Entry {
    std::string name, size, date, downloads;
    std::vector<std::string> description;
  };
  std::vector<Entry> entries;
  std::size_t nameWidth = kNameColumn, sizeWidth = 1, downloadsWidth = 1;
  for (const fsys::FileRecord& f : files) {
    // Line feeds are kept in the description only, where linesOf() needs them to split it.
    Entry e{encodedText(f.name.value_or(""), encoding), numberText(f.size), dateOf(f.dateWord),
            numberText(f.downloads),
            linesOf(encodedText(shownDescription(f.description.value_or("")), encoding, true))};
    nameWidth = std::max(nameWidth, widthOf(e.name, encoding));
    sizeWidth = std::max(sizeWidth, e.size.size());
    downloadsWidth = std::max(downloadsWidth, e.downloads.size());
    entries.push_back(std::move(e));
  }
  constexpr std::size_t kDateWidth = 10;
  // Each column is followed by two blanks. With widths of 12, 5, 10 and 2, the description starts
  // after 12+2+5+2+10+2+2+2 = 37 characters.
  const std::size_t descriptionColumn = nameWidth + 2 + sizeWidth + 2 + kDateWidth + 2 +
                                        downloadsWidth + 2;
  for (const Entry& e : entries) {
    std::string line = padded(e.name, nameWidth, encoding, false) + "  " +
                       padded(e.size, sizeWidth, encoding, true) + "  " +
                       padded(e.date, kDateWidth, encoding, false) + "  " +
                       padded(e.downloads, downloadsWidth, encoding, true);
    for (std::size_t k = 0; k < e.description.size(); ++k) {
      // Two less than the column, because the next statement adds the two blanks that part the
      // columns: 35 and 2 make 37.
      if (k) line = std::string(descriptionColumn - 2, ' ');
      line += "  " + e.description[k];
      while (!line.empty() && line.back() == ' ') line.pop_back();
      out += line + '\n';
    }
    // Without a description the loop above wrote nothing, so the file's line is written here.
    if (e.description.empty()) {
      while (!line.empty() && line.back() == ' ') line.pop_back();
      out += line + '\n';
    }
  }
  return out + '\n';
}

std::string textListingTotals(const ListingTotals& totals) {
  return std::string(kRuleWidth, '=') + "\nTotal: " + countText(totals.files, "file", "files") +
         ", " + countText(totals.bytes, "byte", "bytes") + " in " +
         countText(totals.areas, "area", "areas") + '\n';
}

}  // namespace tarvick::fsys_tool
