/*
 * Builds the headings and cells of a table of files, matched by position alone, so a column added
 * or moved in one must change in the other.
 */
#include "file_row.h"

#include "command.h"
#include "text/display_text.h"

namespace tarvick::fsys_tool {

std::vector<Table::Column> fileColumns() {
  return {{"AREA", true},  {"AREA NAME", false}, {"NAME", false},
          {"SIZE", true},  {"DATE", false},      {"DOWNLOADS", true},
          {"DESCRIPTION", false, true}};
}

std::vector<std::string> fileRow(const fsys::FileRecord& f, const BoardConfig& config) {
  const CodePage& page = config.codePageOf(f.area);
  // A record without an area must not be dereferenced here; its cell stays empty, as for an area
  // without a name.
  std::string areaName = f.area ? terminalText(config.nameOf(*f.area).value_or(""), page) : "";
  return {numberText(f.area),       areaName,
          terminalText(f.name.value_or(""), page), numberText(f.size),
          dateOf(f.dateWord),       numberText(f.downloads),
          terminalText(firstLine(f.description), page)};
}

std::string notInFilebase(const std::string& what, const std::optional<std::int64_t>& area,
                          const BoardConfig& config) {
  // With no area, "A.ZIP" gives "A.ZIP in the filebase".
  return what + (area ? " in area " + config.label(*area) : "") + " in the filebase";
}

}  // namespace tarvick::fsys_tool
