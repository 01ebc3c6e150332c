// fsys find PATTERN | --text WORDS: the files of every area (or one) whose
// name matches a DOS wildcard pattern, or whose description holds every
// word, with where the file should be on disk and whether it still is.
#include <CLI/CLI.hpp>

#include <memory>

#include "board_config.h"
#include "command.h"
#include "display_text.h"
#include "file_row.h"
#include "import/directory_search.h"
#include "import/name_match.h"
#include "table.h"

namespace tarvick::fsys_tool {
namespace {

struct Query {
  std::vector<std::string> patterns;            // any of them matches the name
  std::vector<std::vector<std::string>> words;  // each word, in its spellings, lower case
};

bool matches(const Query& query, const fsys::FileRecord& f) {
  if (!query.patterns.empty()) {
    bool any = false;
    for (const auto& p : query.patterns) any = any || wildcardMatch(p, f.name.value_or(""));
    if (!any) return false;
  }
  if (!query.words.empty()) {
    std::string text = asciiLowerCopy(f.description.value_or(""));
    for (const auto& spellings : query.words) {
      bool any = false;
      for (const auto& w : spellings) any = any || text.find(w) != std::string::npos;
      if (!any) return false;
    }
  }
  return true;
}

// Whether a file is still where the import found it, looked up as the
// import looks it up, one download directory at a time.
class DiskLookup {
 public:
  // The file's name on disk when it is there.
  std::optional<std::string> present(const std::string& directory, const std::string& name) {
    if (directory != entered_) {
      search_->enterDirectory(directory);
      entered_ = directory;
    }
    std::optional<FoundFile> found = search_->find(name);
    if (!found) return std::nullopt;
    return std::string(found->name);
  }

 private:
  std::unique_ptr<DirectorySearch> search_ = makeDiskDirectorySearch();
  std::string entered_;
};

int runFind(Invocation& invocation, const std::string& pattern, const std::string& text,
            const std::optional<std::string>& areaText, RowFormat format) {
  auto reader = openFilebase(invocation);
  if (!reader) return kFailed;
  BoardConfig config;
  loadAreaNames(invocation, config);
  std::optional<std::int64_t> area;
  if (areaText && !(area = areaArgument(invocation, config, *areaText))) return kFailed;

  Query query;
  if (!pattern.empty()) query.patterns = spellingsOf(pattern);
  std::string_view rest = text;
  while (!rest.empty()) {
    std::size_t start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) break;
    rest.remove_prefix(start);
    std::size_t end = std::min(rest.find(' '), rest.size());
    std::vector<std::string> spellings;
    for (const auto& s : spellingsOf(std::string(rest.substr(0, end))))
      spellings.push_back(asciiLowerCopy(s));
    query.words.push_back(std::move(spellings));
    rest.remove_prefix(end);
  }
  if (query.patterns.empty() && query.words.empty())
    return fail(invocation, "nothing to look for: give a PATTERN or --text WORDS");

  std::vector<fsys::FileRecord> found;
  if (!reader->forEachFile(area, [&](const fsys::FileRecord& f) {
        if (matches(query, f)) found.push_back(f);
        return true;
      }))
    return readFailed(invocation, *reader);
  if (found.empty()) {
    std::string what = !pattern.empty() ? "no file named " + terminalText(pattern)
                                        : "no description holds " + terminalText(text);
    return fail(invocation, notInFilebase(what, area, config));
  }

  DiskLookup disk;
  std::vector<std::vector<std::string>> rows;
  for (const auto& f : found) {
    std::optional<std::string> downloadPath;
    if (f.pathIndex && !reader->pathOf(*f.pathIndex, downloadPath))
      return readFailed(invocation, *reader);
    std::string where = "(no path recorded)";
    std::string there = "no";
    if (downloadPath) {
      std::string directory = BoardConfig::localDirectory(*downloadPath, invocation.directory);
      std::optional<std::string> onDisk = disk.present(directory, f.name.value_or(""));
      where = terminalText(inFilebaseDirectory(directory, onDisk.value_or(f.name.value_or(""))));
      there = onDisk ? "yes" : "no";
    }
    std::vector<std::string> row = fileRow(f, config);
    row.push_back(where);
    row.push_back(there);
    rows.push_back(std::move(row));
  }
  std::vector<Table::Column> columns = fileColumns();
  // The path is what a finder is after: it stays whole, the description
  // gives way, and a line that is still too long wraps on the terminal.
  columns.push_back({"PATH", false});
  columns.push_back({"ON DISK", false});
  Table table(std::move(columns), alignedRows(invocation, format));
  if (table.aligned()) {
    for (const auto& row : rows) table.measure(row);
    table.fitTo(invocation.columns);
    table.writeHeading(invocation.out);
  }
  for (const auto& row : rows) table.write(invocation.out, row);
  return kDone;
}

}  // namespace

void addFindCommand(CLI::App& app, Invocation& invocation) {
  auto* command = app.add_subcommand(
      "find", "Find files across areas by name (DOS wildcards * and ?, any case) or by words "
              "of their descriptions; exit 1 when none is found");
  command->footer("Exit codes: 0 something was found; 1 nothing was, or no filebase, or an unknown area; 2 bad usage. See fsys(1).");
  auto pattern = std::make_shared<std::string>();
  auto text = std::make_shared<std::string>();
  auto area = std::make_shared<std::string>();
  auto format = std::make_shared<std::string>();
  command->add_option("PATTERN", *pattern, "a file name, with * and ? as wildcards")->type_name("");
  command->add_option("--text", *text, "words that the description must all hold, in any case")
      ->type_name("WORDS");
  CLI::Option* areaOption =
      command->add_option("--area", *area, "only in this area (number or name)")
          ->type_name("AREA");
  addRowFormatOption(*command, *format);
  command->callback([&invocation, pattern, text, area, format, areaOption] {
    // An empty pattern, or words that are only blanks, give nothing to look
    // for either.
    if (pattern->empty() && text->find_first_not_of(' ') == std::string::npos)
      throw CLI::ValidationError("PATTERN", "give a PATTERN or --text WORDS");
    invocation.exitCode =
        runFind(invocation, *pattern, *text,
                areaOption->count() ? std::optional<std::string>(*area) : std::nullopt,
                rowFormat(*format));
  });
}

}  // namespace tarvick::fsys_tool
