// fsys show NAME [AREA]: the whole record of each file of that name, its
// description with its lines as stored, and its index entries.
#include <CLI/CLI.hpp>

#include <algorithm>

#include "board/name_match.h"
#include "board_config.h"
#include "command.h"
#include "file_row.h"
#include "sums/content_sums.h"
#include "text/display_text.h"

namespace tarvick::fsys_tool {
namespace {

std::string yesNo(const std::optional<std::int64_t>& value) {
  if (!value) return "-";
  return *value ? "yes" : "no";
}

std::string orDash(const std::string& text) { return text.empty() ? "-" : text; }

void printRecord(Invocation& invocation, fsys::FilebaseReader& reader,
                 const BoardConfig& config, const fsys::FileRecord& f, bool& ok) {
  std::ostream& out = invocation.out;
  auto field = [&](const char* label, const std::string& value) {
    std::string line = std::string("  ") + label;
    line.append(line.size() < 16 ? 16 - line.size() : 1, ' ');
    out << line << value << '\n';
  };
  const CodePage& page = config.codePageOf(f.area);
  out << terminalText(f.name.value_or(""), page) << '\n';
  field("id", numberText(f.id));
  field("area", f.area ? config.label(*f.area) : "-");
  std::string pathIndex = orDash(numberText(f.pathIndex));
  if (f.pathIndex) {
    std::optional<std::string> path;
    ok = reader.pathOf(*f.pathIndex, path) && ok;
    pathIndex += path ? "  " + terminalText(*path, page) : "  (no path recorded)";
  }
  field("path index", pathIndex);
  field("uploader", f.uploader ? terminalText(*f.uploader, page) : "-");
  field("date", f.dateWord ? dateOf(f.dateWord) + "  (date word " + numberText(f.dateWord) + ")"
                           : "-");
  field("time", f.timeWord ? timeOf(f.timeWord) + "  (time word " + numberText(f.timeWord) + ")"
                           : "-");
  field("size", orDash(numberText(f.size)));
  field("downloads", orDash(numberText(f.downloads)));
  field("downloadable", yesNo(f.downloadable));
  field("listed", yesNo(f.listed));
  std::optional<fsys::FileSums> sums;
  ok = reader.sumsOf(*f.id, sums) && ok;
  if (sums) {
    field("crc32", crcText(sums->crc32));
    field("sha256", hexOf(sums->sha256));
  } else {
    field("sums", "(not summed)");
  }
  if (!f.description) {
    field("description", "(none)");
  } else if (f.description->empty()) {
    field("description", "(empty)");
  } else {
    out << "  description\n";
    std::string text = terminalText(*f.description, page, true);
    std::size_t start = 0;
    for (;;) {
      std::size_t end = text.find('\n', start);
      out << "    " << text.substr(start, end - start) << '\n';
      if (end == std::string::npos || end + 1 == text.size()) break;
      start = end + 1;
    }
  }
  std::vector<std::string> entries;
  ok = reader.forEachIndexEntryOfFile(*f.id, [&](const fsys::IndexRow& r) {
    entries.push_back(terminalText(r.name, config.codePageOf(r.area)) + "  area " + orDash(numberText(r.area)) + "  " +
                      orDash(dateOf(r.dateWord)) + "  " + orDash(timeOf(r.timeWord)));
    return true;
  }) && ok;
  if (entries.empty()) {
    field("index entries", "(none)");
  } else {
    out << "  index entries\n";
    for (const auto& e : entries) out << "    " << e << '\n';
  }
}

// Whether a record of `area` named `stored` is the file typed as `name`
// (as typed, or in the area's code page), in any case of the area's code
// page (a Cyrillic name of a CP866 area in small letters too) or not.
bool isNamed(const BoardConfig& config, const std::string& name, const std::optional<std::int64_t>& area,
             const std::string& stored, bool anyCase) {
  const CodePage& page = config.codePageOf(area);
  std::string storedFolded;
  if (anyCase) page.appendFolded(storedFolded, stored);
  std::string folded;
  for (const auto& s : spellingsOf(name, page)) {
    if (!anyCase) {
      if (s == stored) return true;
      continue;
    }
    folded.clear();
    page.appendFolded(folded, s);
    if (folded == storedFolded) return true;
  }
  return false;
}

// The records that are the file typed as `name` in any ASCII case: a read
// of every record of the area, or of the filebase.
bool collectInAnyCase(fsys::FilebaseReader& reader, const BoardConfig& config, const std::string& name,
                      const std::optional<std::int64_t>& area, std::vector<fsys::FileRecord>& matches) {
  return reader.forEachFile(area, [&](const fsys::FileRecord& f) {
    if (isNamed(config, name, f.area, f.name.value_or(""), true)) matches.push_back(f);
    return true;
  });
}

// "no file named doom19s.zip in the filebase; DOOM19S.ZIP in area 1
// Utilities differs in letter case only: ..." when only the case differs.
std::string noFileNamed(const std::string& name, const std::optional<std::int64_t>& area,
                        const BoardConfig& config, const std::vector<fsys::FileRecord>& inOtherCase) {
  std::string message = notInFilebase("no file named " + terminalText(name), area, config);
  if (inOtherCase.empty()) return message;
  std::vector<std::string> shown;
  for (const auto& f : inOtherCase) {
    std::string one = terminalText(f.name.value_or(""), config.codePageOf(f.area)) +
                      (f.area ? " in area " + config.label(*f.area) : "");
    if (std::find(shown.begin(), shown.end(), one) == shown.end()) shown.push_back(one);
  }
  message += "; ";
  for (std::size_t i = 0; i < shown.size(); ++i) message += (i ? ", " : "") + shown[i];
  message += shown.size() == 1 ? " differs" : " differ";
  message += " in letter case only (fsys show " +
             terminalText(inOtherCase.front().name.value_or(""), config.codePageOf(inOtherCase.front().area)) +
             ", or fsys show -i " + terminalText(name) + " for any case)";
  return message;
}

int runShow(Invocation& invocation, const std::string& name,
            const std::optional<std::string>& areaText, bool ignoreCase) {
  ReadingStart start;
  if (!startReading(invocation, areaText, start)) return kFailed;
  auto& reader = start.reader;
  const BoardConfig& config = start.config;
  const std::optional<std::int64_t>& area = start.area;
  // The name as typed and in each code page of the board; a record found
  // by one is kept when it is that spelling in its own area's code page.
  std::vector<std::string> spellings;
  for (const CodePage* page : config.codePagesInUse())
    for (const auto& s : spellingsOf(name, *page))
      if (std::find(spellings.begin(), spellings.end(), s) == spellings.end()) spellings.push_back(s);

  std::vector<fsys::FileRecord> matches;
  auto collect = [&](const fsys::FileRecord& f) {
    if (isNamed(config, name, f.area, f.name.value_or(""), false)) matches.push_back(f);
    return true;
  };
  bool ok = true;
  if (ignoreCase) {
    ok = collectInAnyCase(*reader, config, name, area, matches);
  } else {
    for (const auto& s : spellings) ok = ok && reader->forEachFileNamed(s, area, collect);
  }
  if (!ok) return readFailed(invocation, *reader);
  if (matches.empty()) {
    // Names are kept byte for byte; a sysop who typed the wrong case is
    // told which record is meant, not only that none is.
    std::vector<fsys::FileRecord> inOtherCase;
    if (!ignoreCase && !collectInAnyCase(*reader, config, name, area, inOtherCase))
      return readFailed(invocation, *reader);
    return fail(invocation, noFileNamed(name, area, config, inOtherCase));
  }
  std::sort(matches.begin(), matches.end(),
            [](const fsys::FileRecord& a, const fsys::FileRecord& b) { return a.id < b.id; });
  for (std::size_t i = 0; i < matches.size(); ++i) {
    if (i) invocation.out << '\n';
    printRecord(invocation, *reader, config, matches[i], ok);
  }
  if (!ok) return readFailed(invocation, *reader);
  return kDone;
}

}  // namespace

void addShowCommand(CLI::App& app, Invocation& invocation) {
  auto* command = app.add_subcommand(
      "show", "The whole record of each file of that name, with its index entries");
  command->footer("Exit codes: 0 shown; 1 no file of that name, an unknown area, no filebase or an unreadable one; 2 bad usage. See fsys(1).");
  auto name = std::make_shared<std::string>();
  auto area = std::make_shared<std::string>();
  auto ignoreCase = std::make_shared<bool>(false);
  command->add_option("NAME", *name, "the file name, byte for byte as the listing has it")
      ->required()
      ->type_name("");
  CLI::Option* areaOption =
      command->add_option("AREA", *area, "only in this area (number or name)")->type_name("");
  command->add_flag("-i,--ignore-case", *ignoreCase,
                    "let A-Z and a-z match each other (reads every record)");
  command->callback([&invocation, name, area, areaOption, ignoreCase] {
    invocation.exitCode =
        runShow(invocation, *name,
                areaOption->count() ? std::optional<std::string>(*area) : std::nullopt,
                *ignoreCase);
  });
}

}  // namespace tarvick::fsys_tool
