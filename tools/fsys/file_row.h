// The row of a file as the row-shaped subcommands (list, find) show it:
// area number and name, name, size, date, downloads and the first line of
// the description, under the same headings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "board_config.h"
#include "fsys/records.h"
#include "text/table.h"

namespace tarvick::fsys_tool {

// The headings of fileRow()'s fields; a subcommand may add columns after them.
std::vector<Table::Column> fileColumns();
std::vector<std::string> fileRow(const fsys::FileRecord& f, const BoardConfig& config);

// "<what> in the filebase", with " in area <label>" before it when the
// search was kept to one area: what find and show say when nothing matched.
std::string notInFilebase(const std::string& what, const std::optional<std::int64_t>& area,
                          const BoardConfig& config);

}  // namespace tarvick::fsys_tool
