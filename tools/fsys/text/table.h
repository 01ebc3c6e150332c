// Rows of fields, either aligned under a heading (measured first, in a pass
// of their own, so that no row needs to be kept) or tab-separated. Aligned
// rows can be fitted to a terminal's width: the columns that may shrink
// (descriptions, paths) give up characters, and a cell cut short ends in
// "…", so that nothing is lost without a sign.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace tarvick::fsys_tool {

class Table {
 public:
  struct Column {
    std::string heading;
    bool rightAligned = false;
    bool shrinks = false;  // may be cut to fit the width
  };

  // What a cut cell ends in.
  static constexpr const char* kCutMarker = "\u2026";

  Table(std::vector<Column> columns, bool aligned);

  bool aligned() const { return aligned_; }
  // Widens the columns for a row; only aligned output needs it.
  void measure(const std::vector<std::string>& row);
  // After measuring: narrows the shrinking columns, widest first, until a
  // row fits in `columns` characters (0: no limit). A shrinking column
  // keeps at least its heading's width.
  void fitTo(std::size_t columns);
  // The heading line; aligned output only.
  void writeHeading(std::ostream& out) const;
  void write(std::ostream& out, const std::vector<std::string>& row) const;

 private:
  void writeCells(std::ostream& out, const std::vector<std::string>& row) const;

  std::vector<Column> columns_;
  std::vector<std::size_t> widths_;
  std::vector<bool> cut_;  // the column was narrowed: longer cells are cut
  bool aligned_;
};

}  // namespace tarvick::fsys_tool
