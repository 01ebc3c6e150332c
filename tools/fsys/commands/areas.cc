// fsys areas: one row per recorded path index, with its area number and
// name, its download path and how many files and bytes the area holds.
#include <CLI/CLI.hpp>

#include "board_config.h"
#include "command.h"
#include "text/display_text.h"
#include "text/table.h"

namespace tarvick::fsys_tool {
namespace {

// A missing path reads "(no path)" in the table for people and is empty in the rows for scripts,
// so a script need not know the phrase. A row without an area number gets an empty name.
std::vector<std::string> areaRow(const fsys::AreaRow& a, bool aligned, const BoardConfig& config) {
  const CodePage& page = config.codePageOf(a.area);
  std::string path = a.path ? terminalText(*a.path, page) : std::string(aligned ? "(no path)" : "");
  std::string name = a.area ? terminalText(config.nameOf(*a.area).value_or(""), page) : "";
  return {numberText(a.pathIndex), numberText(a.area), name, std::to_string(a.files),
          std::to_string(a.bytes), path};
}

int runAreas(Invocation& invocation, RowFormat format) {
  auto reader = openFilebase(invocation);
  if (!reader) return kFailed;
  BoardConfig config;
  loadAreaNames(invocation, config);
  Table table({{"INDEX", true},
               {"AREA", true},
               {"NAME", false, true},
               {"FILES", true},
               {"BYTES", true},
               {"PATH", false, true}},
              alignedRows(invocation, format));
  // The column widths depend on every row, so an aligned table reads the areas twice, once to
  // measure and once to write. Tab-separated rows need one pass only.
  if (table.aligned()) {
    if (!reader->forEachArea([&](const fsys::AreaRow& a) {
          table.measure(areaRow(a, true, config));
          return true;
        }))
      return readFailed(invocation, *reader);
    table.fitTo(invocation.columns);
    table.writeHeading(invocation.out);
  }
  if (!reader->forEachArea([&](const fsys::AreaRow& a) {
        // Takes the same aligned flag as the measuring pass, so the texts written are those that
        // were measured.
        table.write(invocation.out, areaRow(a, table.aligned(), config));
        return true;
      }))
    return readFailed(invocation, *reader);
  return kDone;
}

}  // namespace

void addAreasCommand(CLI::App& app, Invocation& invocation) {
  auto* command = app.add_subcommand(
      "areas", "One row per area: path index, area number, area name, files, bytes, download path");
  command->footer("Exit codes: 0 done; 1 no filebase, an unreadable one, or output that could not be written; 2 bad usage. See fsys(1).");
  // The option writes into this string and the callback reads it while the command line is parsed,
  // after this function has returned. The callback's copy of the pointer keeps it alive until
  // then.
  auto format = std::make_shared<std::string>();
  addRowFormatOption(*command, *format);
  command->callback(
      [&invocation, format] { invocation.exitCode = runAreas(invocation, rowFormat(*format)); });
}

}  // namespace tarvick::fsys_tool
