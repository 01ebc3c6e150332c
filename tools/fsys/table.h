// Rows of fields, either aligned under a heading (measured first, in a pass
// of their own, so that no row needs to be kept) or tab-separated.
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
  };

  Table(std::vector<Column> columns, bool aligned);

  bool aligned() const { return aligned_; }
  // Widens the columns for a row; only aligned output needs it.
  void measure(const std::vector<std::string>& row);
  // The heading line; aligned output only.
  void writeHeading(std::ostream& out) const;
  void write(std::ostream& out, const std::vector<std::string>& row) const;

 private:
  void writeCells(std::ostream& out, const std::vector<std::string>& row) const;

  std::vector<Column> columns_;
  std::vector<std::size_t> widths_;
  bool aligned_;
};

}  // namespace tarvick::fsys_tool
