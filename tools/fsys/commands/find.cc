// fsys find PATTERN | --text WORDS: the files of every area (or one) whose
// name matches a DOS wildcard pattern, or whose description holds every
// word, with where the file should be on disk and whether it still is.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string_view>

#include "board/name_match.h"
#include "board_config.h"
#include "command.h"
#include "disk_lookup.h"
#include "file_row.h"
#include "text/display_text.h"
#include "text/table.h"
#include "text/text_search.h"

namespace tarvick::fsys_tool {
namespace {

// A name pattern as typed, and in the code page of each area it is tried
// on; in any case of that code page (the import's own match folds A-Z
// alone, but a sysop who types a Cyrillic name in small letters means the
// file in capitals too).
class NamePattern {
 public:
  NamePattern(std::string typed, std::vector<const CodePage*> pagesInUse)
      : typed_(std::move(typed)), pagesInUse_(std::move(pagesInUse)) {}
  bool empty() const { return typed_.empty(); }
  bool matchesEverything() const { return typed_.find_first_not_of('*') == std::string::npos; }
  // A pattern of ASCII is spelled alike in every code page.
  bool asciiOnly() const {
    return std::all_of(typed_.begin(), typed_.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  }
  bool matches(std::string_view name, const CodePage& page) {
    folded_.clear();
    page.appendFolded(folded_, name);
    for (const auto& [known, spellings] : spellings_)
      if (known == &page) return matchesAny(spellings, folded_);
    std::vector<std::string> spellings;
    for (const std::string& s : spellingsOf(typed_, page)) {
      std::string folded;
      page.appendFolded(folded, s);
      spellings.push_back(std::move(folded));
    }
    spellings_.emplace_back(&page, std::move(spellings));
    return matchesAny(spellings_.back().second, folded_);
  }
  // What every name it matches begins with, in any ASCII case: the
  // letters before its first wildcard, when the pattern is ASCII (spelled
  // alike in every code page); empty otherwise.
  std::string literalPrefix() const {
    if (!asciiOnly()) return {};
    return typed_.substr(0, std::min(typed_.find_first_of("*?"), typed_.size()));
  }
  // In any code page in use: the test before the file's area is known.
  bool mayMatch(std::string_view name) {
    if (asciiOnly() || pagesInUse_.empty()) return wildcardMatch(typed_, name);
    return std::any_of(pagesInUse_.begin(), pagesInUse_.end(),
                       [&](const CodePage* page) { return matches(name, *page); });
  }

 private:
  static bool matchesAny(const std::vector<std::string>& spellings, std::string_view name) {
    return std::any_of(spellings.begin(), spellings.end(),
                       [&](const std::string& p) { return wildcardMatch(p, name); });
  }
  std::string typed_;
  std::vector<const CodePage*> pagesInUse_;
  std::vector<std::pair<const CodePage*, std::vector<std::string>>> spellings_;  // folded
  std::string folded_;  // the name last tried, folded
};

struct Query {
  NamePattern pattern;
  TextSearch words;
};

int runFind(Invocation& invocation, const std::string& pattern, const std::string& text,
            const std::optional<std::string>& areaText, RowFormat format) {
  ReadingStart start;
  if (!startReading(invocation, areaText, start)) return kFailed;
  auto& reader = start.reader;
  const BoardConfig& config = start.config;
  const std::optional<std::int64_t>& area = start.area;

  const std::vector<const CodePage*> pagesInUse = config.codePagesInUse();
  Query query{NamePattern(pattern, pagesInUse), TextSearch(text, pagesInUse)};
  if (query.pattern.empty() && query.words.empty())
    return fail(invocation, "nothing to look for: give a PATTERN or --text WORDS");

  // The tests run inside SQLite's scan, on the stored bytes, so that only
  // the files found are read as records; nothing is gathered: aligned rows
  // are measured in a pass of their own, as list does. Before the area of
  // a file is known they try each code page in use; a board of several
  // code pages then tests a file found in the code page of its own area
  // (unless the pattern and the words are ASCII, the same in all).
  fsys::FilebaseReader::FileFilter filter;
  // A pattern of stars alone matches every name: no test to call.
  if (!query.pattern.empty() && !query.pattern.matchesEverything()) {
    filter.name = [&query](std::string_view name) { return query.pattern.mayMatch(name); };
    filter.namePrefix = query.pattern.literalPrefix();
  }
  if (!query.words.empty())
    filter.description = [&query](std::string_view stored) { return query.words.mayMatch(stored); };
  const bool inItsArea = pagesInUse.size() > 1 &&
                         ((!query.pattern.empty() && !query.pattern.asciiOnly()) ||
                          (!query.words.empty() && !query.words.asciiOnly()));
  auto isMatch = [&](const fsys::FileRecord& f) {
    if (!inItsArea) return true;
    const CodePage& page = config.codePageOf(f.area);
    return (query.pattern.empty() || query.pattern.matches(f.name.value_or(""), page)) &&
           (query.words.empty() || query.words.matches(f.description.value_or(""), page));
  };

  // Every file of a directory is looked up when every name is found:
  // its directory is read at once, not after the stats of an eighth of it.
  DiskLookup disk(!query.pattern.empty() && query.pattern.matchesEverything() && query.words.empty() ? DiskLookup::Reading::kAlways
                                                                            : DiskLookup::Reading::kWhenWorthIt);
  // The local directory of each path index, read once each (none where no
  // path is recorded).
  std::map<std::int64_t, std::optional<std::string>> directories;
  bool pathsOk = true;
  auto rowOf = [&](const fsys::FileRecord& f) {
    const std::optional<std::string>* directory = nullptr;
    if (f.pathIndex) {
      auto it = directories.find(*f.pathIndex);
      if (it == directories.end()) {
        std::optional<std::string> downloadPath;
        if (!reader->pathOf(*f.pathIndex, downloadPath)) pathsOk = false;
        if (downloadPath) downloadPath = BoardConfig::localDirectory(*downloadPath, invocation.directory);
        it = directories.emplace(*f.pathIndex, std::move(downloadPath)).first;
      }
      directory = &it->second;
    }
    std::string where = "(no path recorded)";
    std::string there = "no";
    if (directory && *directory) {
      std::optional<std::string> onDisk = disk.present(**directory, f.name.value_or(""));
      where = terminalText(inFilebaseDirectory(**directory, onDisk.value_or(f.name.value_or(""))),
                           config.codePageOf(f.area));
      there = onDisk ? "yes" : "no";
    }
    std::vector<std::string> row = fileRow(f, config);
    row.reserve(row.size() + 2);
    row.push_back(std::move(where));
    row.push_back(std::move(there));
    return row;
  };

  std::vector<Table::Column> columns = fileColumns();
  // The path is what a finder is after: it stays whole, the description
  // gives way, and a line that is still too long wraps on the terminal.
  columns.push_back({"PATH", false});
  columns.push_back({"ON DISK", false});
  Table table(std::move(columns), alignedRows(invocation, format));
  std::size_t found = 0;
  if (table.aligned()) {
    if (!reader->forEachFileWhere(area, filter, [&](const fsys::FileRecord& f) {
          if (!isMatch(f)) return true;
          ++found;
          table.measure(rowOf(f));
          return pathsOk;
        }) ||
        !pathsOk)
      return readFailed(invocation, *reader);
    if (found) {
      table.fitTo(invocation.columns);
      table.writeHeading(invocation.out);
    }
  }
  if (found || !table.aligned()) {
    found = 0;
    if (!reader->forEachFileWhere(area, filter, [&](const fsys::FileRecord& f) {
          if (!isMatch(f)) return true;
          ++found;
          table.write(invocation.out, rowOf(f));
          return pathsOk && outputOk(invocation);
        }) ||
        !pathsOk)
      return readFailed(invocation, *reader);
  }
  if (found == 0) {
    std::string what = !pattern.empty() ? "no file named " + terminalText(pattern)
                                        : "no description holds " + terminalText(text);
    return fail(invocation, notInFilebase(what, area, config));
  }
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
