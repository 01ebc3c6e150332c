/*
 * Lays out rows in columns whose widths count characters, not bytes. The widths start at the
 * headings, measure() widens them row by row, and fitTo() takes characters back and marks the
 * columns it narrowed. writeCells() then pads or cuts by the result, so all measuring comes before
 * fitting and writing. Without alignment, write() joins the cells with tabs and ignores the
 * widths.
 */
#include "text/table.h"

#include <algorithm>

#include "text/display_text.h"

namespace tarvick::fsys_tool {
namespace {

// The first `count` characters of a UTF-8 text.
std::string firstCharacters(std::string_view utf8, std::size_t count) {
  std::size_t i = 0;
  for (std::size_t seen = 0; i < utf8.size(); ++i) {
    // Continuation bytes (10xxxxxx) are not counted, so the loop stops at the first byte of a
    // character and never cuts a sequence.
    if ((static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) continue;
    if (seen++ == count) break;
  }
  return std::string(utf8.substr(0, i));
}

}  // namespace

Table::Table(std::vector<Column> columns, bool aligned)
    : columns_(std::move(columns)),
      widths_(columns_.size()),
      cut_(columns_.size(), false),
      aligned_(aligned) {
  for (std::size_t i = 0; i < columns_.size(); ++i)
    widths_[i] = characterCount(columns_[i].heading);
}

void Table::measure(const std::vector<std::string>& row) {
  for (std::size_t i = 0; i < row.size() && i < widths_.size(); ++i)
    widths_[i] = std::max(widths_[i], characterCount(row[i]));
}

void Table::fitTo(std::size_t columns) {
  if (columns == 0 || widths_.empty()) return;
  auto total = [&] {
    std::size_t sum = 2 * (widths_.size() - 1);
    for (std::size_t w : widths_) sum += w;
    return sum;
  };
  // Widths 2, 6, 26 and 12 with 6 blanks between them make 52; for 40 columns the 26 goes down to
  // 14.
  while (total() > columns) {
    // The widest column that may still give up a character.
    std::size_t widest = widths_.size();
    for (std::size_t i = 0; i < widths_.size(); ++i) {
      // At least 2, so that a cut cell shows one character before the mark.
      std::size_t least = std::max<std::size_t>(characterCount(columns_[i].heading), 2);
      if (!columns_[i].shrinks || widths_[i] <= least) continue;
      // Strictly wider: of equally wide columns the leftmost gives way first.
      if (widest == widths_.size() || widths_[i] > widths_[widest]) widest = i;
    }
    if (widest == widths_.size()) return;  // as narrow as it goes; the terminal wraps
    --widths_[widest];
    cut_[widest] = true;
  }
}

void Table::writeHeading(std::ostream& out) const {
  std::vector<std::string> headings;
  for (const auto& c : columns_) headings.push_back(c.heading);
  writeCells(out, headings);
}

void Table::write(std::ostream& out, const std::vector<std::string>& row) const {
  if (!aligned_) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i) out << '\t';
      out << row[i];
    }
    out << '\n';
    return;
  }
  writeCells(out, row);
}

void Table::writeCells(std::ostream& out, const std::vector<std::string>& row) const {
  // Two blanks between columns; the last column is not padded, so that no
  // line ends in blanks.
  std::string line;
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (i) line += "  ";
    // A cell beyond the known columns has width 0 and is written whole, without padding.
    std::size_t width = i < widths_.size() ? widths_[i] : 0;
    std::size_t length = characterCount(row[i]);
    std::string cell = row[i];
    if (i < cut_.size() && cut_[i] && length > width) {
      // The mark takes one place: width 14 leaves 13 characters of the text.
      cell = firstCharacters(row[i], width - 1) + kCutMarker;
      length = width;
    }
    std::size_t pad = width > length ? width - length : 0;
    bool last = i + 1 == row.size();
    bool right = i < columns_.size() && columns_[i].rightAligned;
    if (right) line.append(pad, ' ');
    line += cell;
    if (!right && !last) line.append(pad, ' ');
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  out << line << '\n';
}

}  // namespace tarvick::fsys_tool
