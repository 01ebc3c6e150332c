/*
 * Writes rows as tab-separated fields or as columns padded with blanks. Aligned widths start from
 * the headings and grow with the rows given to measure, so measuring has to come before the
 * heading and rows are written. Widths are counted by characterCount, not in bytes.
 */
#include "table.h"

#include "display_text.h"

namespace tarvick::fsys_tool {

Table::Table(std::vector<Column> columns, bool aligned)
    : columns_(std::move(columns)), widths_(columns_.size()), aligned_(aligned) {
  for (std::size_t i = 0; i < columns_.size(); ++i)
    widths_[i] = characterCount(columns_[i].heading);
}

void Table::measure(const std::vector<std::string>& row) {
  // Cells beyond the last column are ignored here; writeCells gives them a width of 0.
  for (std::size_t i = 0; i < row.size() && i < widths_.size(); ++i)
    widths_[i] = std::max(widths_[i], characterCount(row[i]));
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
    std::size_t width = i < widths_.size() ? widths_[i] : 0;
    std::size_t length = characterCount(row[i]);
    // A cell wider than its column, as an unmeasured row may hold, gets no padding: width 4 and
    // length 6 would otherwise wrap round to a huge unsigned count.
    std::size_t pad = width > length ? width - length : 0;
    bool last = i + 1 == row.size();
    bool right = i < columns_.size() && columns_[i].rightAligned;
    if (right) line.append(pad, ' ');
    line += row[i];
    if (!right && !last) line.append(pad, ' ');
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  out << line << '\n';
}

}  // namespace tarvick::fsys_tool
