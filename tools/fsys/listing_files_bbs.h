// A FILES.BBS written back from the filebase, in the columns that the
// parameter file gives tarvick, so that an import of the written listing
// registers the same files with the same names, download counts and
// descriptions. The stored bytes are written as they are: a listing is
// CP437 on the board, and a round trip must not change a byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings.h"
#include "fsys/records.h"

namespace tarvick::fsys_tool {

// 1-based columns and widths of the fields a listing line carries.
struct FilesBbsLayout {
  std::size_t nameStart = 0;
  std::size_t nameLength = 0;
  std::size_t counterStart = 0;  // 0: the listing has no counter column
  std::size_t counterLength = 0;
  std::size_t descriptionStart = 0;  // 0: the listing has no description column
};

// The layout of the parameter file's columns, or nullopt (and `why`, for
// people) when they cannot hold a listing that reads back: no name column
// or one without a width (it would run to the end of the line), fields that
// overlap, a description column before another field (it runs to the end
// of the line), a counter narrower than 2 columns, a column beyond a
// listing line.
std::optional<FilesBbsLayout> filesBbsLayout(const Settings& settings, std::string& why);

struct FilesBbsEntry {
  std::string lines;  // the file's line and its continuation lines, each ending in LF
  // Why the listing does not carry the record exactly; empty when tarvick
  // reads it back as stored.
  std::vector<std::string> problems;
  bool listed = false;  // false: no line could name the file; `lines` is empty
};

// The file's entry. Without `wrapColumn` (0) the description stands on the
// file's own line, its stored lines joined by single blanks (tarvick breaks
// them again at the same places when the description is one it stored).
// With it, that text is broken at blanks so that no line passes
// `wrapColumn` (a word longer than the room stays whole), the rest going
// onto continuation lines: blank name columns, a "|" before the
// description column.
FilesBbsEntry filesBbsEntry(const fsys::FileRecord& file, const FilesBbsLayout& layout,
                            std::size_t wrapColumn = 0);

// The narrowest --wrap column that leaves room for a description.
std::size_t minimumWrapColumn(const FilesBbsLayout& layout);

// The header block at the top of an area's listing, in the board's usual
// style: a rule, the area's number, name, files and bytes, a rule. Its
// lines name no file (the rule is a run of "=", the title starts with a
// blank), so that an import passes over them.
std::string filesBbsHeader(std::int64_t area, std::string_view name, std::int64_t files,
                           std::int64_t bytes);

}  // namespace tarvick::fsys_tool
