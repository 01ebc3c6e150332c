// fsys list [AREA]: one row per file, in stored order: area (number and
// name), name, size, date, downloads and the first line of the description.
#include <CLI/CLI.hpp>

#include "board_config.h"
#include "command.h"
#include "file_row.h"
#include "text/table.h"

namespace tarvick::fsys_tool {
namespace {

int runList(Invocation& invocation, RowFormat format, const std::optional<std::string>& areaText) {
  ReadingStart start;
  if (!startReading(invocation, areaText, start)) return kFailed;
  auto& reader = start.reader;
  const BoardConfig& config = start.config;
  const std::optional<std::int64_t>& area = start.area;
  if (area) {
    bool exists = false;
    if (!reader->areaExists(*area, exists)) return readFailed(invocation, *reader);
    if (!exists)
      return noAreaInFilebase(invocation, config, *area);
  }
  Table table(fileColumns(), alignedRows(invocation, format));
  if (table.aligned()) {
    // A pass of its own to measure the columns, so that no row is kept.
    if (!reader->forEachFile(area, [&](const fsys::FileRecord& f) {
          table.measure(fileRow(f, config));
          return true;
        }))
      return readFailed(invocation, *reader);
    table.fitTo(invocation.columns);
    table.writeHeading(invocation.out);
  }
  if (!reader->forEachFile(area, [&](const fsys::FileRecord& f) {
        table.write(invocation.out, fileRow(f, config));
        return outputOk(invocation);
      }))
    return readFailed(invocation, *reader);
  return kDone;
}

}  // namespace

void addListCommand(CLI::App& app, Invocation& invocation) {
  auto* command = app.add_subcommand(
      "list", "One row per file: area, area name, name, size, date, downloads, first "
              "description line");
  command->footer("Exit codes: 0 done; 1 no filebase, an unreadable one, an unknown area, or output that could not be written; 2 bad usage. See fsys(1).");
  auto format = std::make_shared<std::string>();
  auto area = std::make_shared<std::string>();
  addRowFormatOption(*command, *format);
  CLI::Option* areaOption =
      command->add_option("AREA", *area, "only the files of this area (number or name)")
          ->type_name("");
  command->callback([&invocation, format, area, areaOption] {
    invocation.exitCode =
        runList(invocation, rowFormat(*format),
                areaOption->count() ? std::optional<std::string>(*area) : std::nullopt);
  });
}

}  // namespace tarvick::fsys_tool
