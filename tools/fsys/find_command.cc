// fsys find PATTERN | --text WORDS: the files of every area (or one) whose
// name matches a DOS wildcard pattern, or whose description holds every
// word, with where the file should be on disk and whether it still is.
#include <CLI/CLI.hpp>

#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>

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

bool nameMatches(const Query& query, std::string_view name) {
  for (const auto& p : query.patterns)
    if (wildcardMatch(p, name)) return true;
  return false;
}

// The bytes with A-Z folded to a-z, eight at a time: a scan of the
// descriptions spends its time here. For each byte below 0x80, adding
// 0x80 - 'A' sets its top bit from 'A' on, adding 0x80 - 'Z' - 1 from past
// 'Z'; where the first is set and the second is not, 0x20 is added.
void foldAsciiCase(std::string_view text, std::string& folded) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kTops = 0x80 * kOnes;
  folded.resize(text.size());
  const char* from = text.data();
  char* to = folded.data();
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t x;
    std::memcpy(&x, from + i, 8);
    const std::uint64_t low = x & ~kTops;
    const std::uint64_t fromA = low + (0x80 - 'A') * kOnes;
    const std::uint64_t pastZ = low + (0x80 - 'Z' - 1) * kOnes;
    x |= (fromA & ~pastZ & ~x & kTops) >> 2;
    std::memcpy(to + i, &x, 8);
  }
  for (; i < text.size(); ++i) {
    char c = from[i];
    to[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
}

// `lowered` is the buffer the text is folded into, kept from call to call
// so that a scan of a million descriptions allocates once.
bool descriptionMatches(const Query& query, std::string_view text, std::string& lowered) {
  foldAsciiCase(text, lowered);
  for (const auto& spellings : query.words) {
    bool any = false;
    for (const auto& w : spellings) any = any || lowered.find(w) != std::string::npos;
    if (!any) return false;
  }
  return true;
}

// Whether a file is still where the import found it, looked up as the
// import looks it up, one download directory at a time. A name without
// wildcards is first tried as it is stored, then in upper and in lower
// case, with one stat each: a find of a few files in a directory of
// 100,000 then costs a few stats, not the listing of the directory. Only a
// name none of those spellings finds (a pattern, a mixed case on disk, a
// file gone) lists the directory, once. Where a directory holds several
// spellings of one name that differ in case only, the one spelled as
// stored is shown.
class DiskLookup {
 public:
  // The file's name on disk when it is there.
  std::optional<std::string> present(const std::string& directory, const std::string& name) {
    if (probable(name)) {
      for (const std::string& spelling : {name, asciiUpperCopy(name), asciiLowerCopy(name)})
        if (regularFile(directory + "/" + spelling)) return spelling;
    }
    if (directory != entered_) {
      search_->enterDirectory(directory);
      entered_ = directory;
    }
    std::optional<FoundFile> found = search_->find(name);
    if (!found) return std::nullopt;
    return std::string(found->name);
  }

 private:
  // A name that a stat can look up as the search would: no wildcard, no
  // path, no hidden file.
  static bool probable(std::string_view name) {
    return !name.empty() && name.front() != '.' && name.find_first_of("*?/\\") == std::string_view::npos;
  }
  static bool regularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  }
  static std::string asciiUpperCopy(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
  }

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

  // The tests run inside SQLite's scan, on the stored bytes, so that only
  // the files found are read as records; nothing is gathered: aligned rows
  // are measured in a pass of their own, as list does.
  fsys::FilebaseReader::FileFilter filter;
  std::string lowered;
  if (!query.patterns.empty())
    filter.name = [&query](std::string_view name) { return nameMatches(query, name); };
  if (!query.words.empty())
    filter.description = [&query, &lowered](std::string_view stored) {
      return descriptionMatches(query, stored, lowered);
    };

  DiskLookup disk;
  std::map<std::int64_t, std::optional<std::string>> paths;  // by path index, read once each
  bool pathsOk = true;
  auto rowOf = [&](const fsys::FileRecord& f) {
    std::optional<std::string>* downloadPath = nullptr;
    if (f.pathIndex) {
      auto it = paths.find(*f.pathIndex);
      if (it == paths.end()) {
        it = paths.emplace(*f.pathIndex, std::nullopt).first;
        if (!reader->pathOf(*f.pathIndex, it->second)) pathsOk = false;
      }
      downloadPath = &it->second;
    }
    std::string where = "(no path recorded)";
    std::string there = "no";
    if (downloadPath && *downloadPath) {
      std::string directory = BoardConfig::localDirectory(**downloadPath, invocation.directory);
      std::optional<std::string> onDisk = disk.present(directory, f.name.value_or(""));
      where = terminalText(inFilebaseDirectory(directory, onDisk.value_or(f.name.value_or(""))));
      there = onDisk ? "yes" : "no";
    }
    std::vector<std::string> row = fileRow(f, config);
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
