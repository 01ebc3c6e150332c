// fsys list [AREA]: one row per file, in stored order: area, name, size,
// date, downloads and the first line of the description.
#include <CLI/CLI.hpp>

#include "command.h"
#include "display_text.h"
#include "table.h"

namespace tarvick::fsys_tool {
namespace {

// The fields must stay in the order of the columns that runList() gives its Table. A record
// without a name gets an empty field, so the later ones do not shift.
std::vector<std::string> fileRow(const fsys::FileRecord& f) {
  return {numberText(f.area), terminalText(f.name.value_or("")), numberText(f.size),
          dateOf(f.dateWord), numberText(f.downloads), terminalText(firstLine(f.description))};
}

int runList(Invocation& invocation, RowFormat format, std::optional<std::int64_t> area) {
  auto reader = openFilebase(invocation);
  if (!reader) return kFailed;
  // Checked before the scan, since a scan that finds no file could not tell an unknown area from
  // an empty one.
  if (area) {
    bool exists = false;
    if (!reader->areaExists(*area, exists)) return readFailed(invocation, *reader);
    if (!exists)
      return fail(invocation, "no area " + std::to_string(*area) + " in the filebase");
  }
  Table table({{"AREA", true},
               {"NAME", false},
               {"SIZE", true},
               {"DATE", false},
               {"DOWNLOADS", true},
               {"DESCRIPTION", false}},
              alignedRows(invocation, format));
  // Only aligned output needs widths, so tsv reads the files once. Both passes must use the same
  // area and the same fileRow(), or a row could be wider than what was measured.
  if (table.aligned()) {
    // A pass of its own to measure the columns, so that no row is kept.
    if (!reader->forEachFile(area, [&](const fsys::FileRecord& f) {
          table.measure(fileRow(f));
          return true;
        }))
      return readFailed(invocation, *reader);
    // Comes after the whole measuring pass, when the widths are final, and is written even if the
    // area holds no file.
    table.writeHeading(invocation.out);
  }
  if (!reader->forEachFile(area, [&](const fsys::FileRecord& f) {
        table.write(invocation.out, fileRow(f));
        return outputOk(invocation);
      }))
    return readFailed(invocation, *reader);
  return kDone;
}

}  // namespace

void addListCommand(CLI::App& app, Invocation& invocation) {
  auto* command = app.add_subcommand(
      "list", "One row per file: area, name, size, date, downloads, first description line");
  // The callback runs during parsing, after this function has returned; its copies of the shared
  // pointers keep the option values alive until then.
  auto format = std::make_shared<std::string>();
  auto area = std::make_shared<std::string>();
  command
      ->add_option("--format", *format,
                   "table (aligned, with a heading) or tsv (tab-separated); "
                   "default: table on a terminal, tsv otherwise")
      ->check(CLI::IsMember({"table", "tsv"}));
  CLI::Option* areaOption =
      command->add_option("AREA", *area, "only the files of this area number")
          ->type_name("");
  command->callback([&invocation, format, area, areaOption] {
    // count() tells an AREA that was left out from one given as an empty string.
    AreaArgument argument = areaArgument(invocation, areaOption->count() > 0, *area);
    // Leaves invocation.exitCode as it stands, so that a refused argument is not overwritten by a
    // result of runList().
    if (!argument.ok) return;
    invocation.exitCode = runList(invocation, rowFormat(*format), argument.area);
  });
}

}  // namespace tarvick::fsys_tool
