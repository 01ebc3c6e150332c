// fsys check: the import's dry run. Per area: the listing used, the lines
// read, the files that would be registered, and what an import would pass
// over or get wrong, and why. Exit 3 when something needs attention, so
// that a cron job can mail it.
#include <ctime>

#include <malloc.h>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string_view>

#include "board_config.h"
#include "check/board_check.h"
#include "check/check_code_page.h"
#include "check/config_mistakes.h"
#include "check/layout_report.h"
#include "command.h"
#include "fsys/date_word.h"
#include "progress.h"
#include "text/display_text.h"
#include "text/json_text.h"

namespace tarvick::fsys_tool {
namespace {

using Json = nlohmann::ordered_json;

// The version of the JSON document's shape.
constexpr int kCheckJsonFormat = 1;
// Names shown per kind of finding without -v.
constexpr std::size_t kNamesInSummary = 5;

struct CheckOptions {
  bool verbose = false;
  bool expectReimport = false;
  std::string format = "text";
  std::optional<std::string> area;
};

// One finding as the text shows it: the name alone in the summary, the
// name with its line and reason with -v.
struct Shown {
  std::string brief;
  std::string full;
};

// Made one at a time as they are written: without -v only the first few
// of an area's 200,000 are shown, and none need be held.
struct Items {
  std::size_t count = 0;
  std::function<Shown(std::size_t)> item;
};

struct Finding {
  std::string heading;
  Items items;
};

// A time as "2026-12-25 06:02", in local time as the records' dates are.
std::string localMinute(std::int64_t seconds) {
  auto time = static_cast<std::time_t>(seconds);
  struct tm local {};
  char text[32] = "?";
  if (::localtime_r(&time, &local) != nullptr) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return text;
}

std::string atLine(std::size_t line) { return " (line " + std::to_string(line) + ")"; }

// Names are shown in the area's code page, as every other output of fsys
// shows them.
Shown listed(const ListedName& n, const CodePage& page) {
  return {terminalText(n.name, page),
          terminalText(n.name, page) + atLine(n.line) + (n.detail.empty() ? "" : ": " + n.detail)};
}

Shown registeredShown(const RegisteredName& n, const std::string& what, const CodePage& page) {
  return {terminalText(n.name, page), terminalText(n.name, page) + atLine(n.line) + ": " + what};
}

// Every finding of an area, those that need attention first.
std::vector<Finding> findingsOf(const AreaCheck& a, const CodePage& page, bool reimportExpected, bool& attention) {
  std::vector<Finding> all;
  // `one` is the heading when a finding holds a single item, where the
  // words change with the count.
  auto add = [&](std::string heading, Items items, std::string one = "") {
    if (items.count == 0) return;
    if (items.count == 1 && !one.empty()) heading = std::move(one);
    all.push_back({std::move(heading), std::move(items)});
  };
  // The lists are the area's, which outlives its findings.
  auto each = [](const auto& list, auto show) {
    return Items{list.size(), [&list, show](std::size_t i) { return show(list[i]); }};
  };
  auto listedIn = [&page](const ListedName& n) { return listed(n, page); };
  add("listed but not on disk", each(a.notOnDisk, listedIn));
  add("on disk but not listed", each(a.notListed, [&page](const std::string& n) {
        return Shown{terminalText(n, page), terminalText(n, page)};
      }));
  // Where imports follow each other, the names already in the filebase
  // are the cycle's own, and only a name listed twice is a finding: the
  // two kinds are told apart by the places of their registrations.
  auto again = [&a, &page](bool inListing) {
    const Findings<RegisteredAgain>& kind = inListing ? a.registeredAgainInListing : a.registeredAgainInFilebase;
    return Items{kind.size(), [&a, &kind, &page](std::size_t i) { return listed(registeredAgainAt(a, kind[i]), page); }};
  };
  if (reimportExpected)
    add("would be registered again (a second record of the name)", again(true));
  else
    add("would be registered again (a second record of the name)",
        Items{a.registeredAgain.size(), [&a, &page](std::size_t i) { return listed(registeredAgainAt(a, i), page); }});
  add("names too long for the filebase (more than 35 characters)", each(a.tooLong, listedIn),
      "name too long for the filebase (more than 35 characters)");
  add("names cut by FILENAMELEN (on disk under the whole name)",
      each(a.cutNames, [&page](const ListedName& n) {
        return Shown{n.detail + ": " + terminalText(n.name, page),
                     n.detail + ": " + terminalText(n.name, page) + atLine(n.line)};
      }),
      "name cut by FILENAMELEN (on disk under the whole name)");
  add("names in double quotes, which no fixed columns read: the import loses them",
      each(a.quotedNames, [&page](const ListedName& n) {
        const std::string shown = "line " + std::to_string(n.line) + ": " + terminalText(n.detail, page);
        return Shown{shown, shown};
      }),
      "name in double quotes, which no fixed columns read: the import loses it");
  add("lines after the Ctrl-Z that ends the listing, which the import never reads",
      each(a.afterEnd, [&page](const ListedName& n) {
        const std::string shown = "line " + std::to_string(n.line) + ": " + terminalText(n.detail, page);
        return Shown{shown, shown};
      }),
      "line after the Ctrl-Z that ends the listing, which the import never reads");
  add("lines cut at the line-length limit (4094 characters)",
      each(a.cutLines, [](std::size_t line) {
        return Shown{std::to_string(line), "line " + std::to_string(line)};
      }),
      "line cut at the line-length limit (4094 characters)");
  attention = a.needsAttention(reimportExpected);
  std::size_t needing = all.size();
  if (reimportExpected)
    add("already in the filebase, registered again as --expect-reimport expects (prune --duplicates merges them)",
        again(false));
  add("registered under the listing's spelling (differs from the disk's in case only)",
      each(a.caseDiffers, [&page](const CaseDifference& c) {
        return Shown{terminalText(c.listed, page), terminalText(c.listed, page) + atLine(c.line) +
                                                       ": on disk " + terminalText(c.onDisk, page)};
      }));
  add("dated 2028 or later (stored as a wrapped 7-bit year)",
      each(a.wrappedYear, [&page](const RegisteredName& n) {
        return registeredShown(n, fsys::dateText(n.dateWord), page);
      }));
  add("of 4 GiB or more (stored as 4294967295 bytes)",
      each(a.fourGiB, [&page](const RegisteredName& n) { return registeredShown(n, "4 GiB or more", page); }));
  add("continuation lines with no file above them to continue (FDESCCONT; their text is stored nowhere)",
      each(a.continuationsWithoutFile, [](std::size_t line) {
        return Shown{"line " + std::to_string(line), "line " + std::to_string(line)};
      }),
      "continuation line with no file above it to continue (FDESCCONT; its text is stored nowhere)");
  if (a.copiedTimes) {
    const TimeSpread& t = *a.copiedTimes;
    std::string times = std::to_string(t.files) + " files born " + localMinute(t.firstBirth) + " to " +
                        localMinute(t.lastBirth) + ", last written " + localMinute(t.firstWrite) + " to " +
                        localMinute(t.lastWrite);
    add("copied files, dated by the copy: born within minutes, written years apart (FDATESOURCE "
        "MODIFIED in the parameter file dates them by their last write)",
        Items{1, [times](std::size_t) { return Shown{times, times}; }});
  }
  for (std::size_t i = needing; i < all.size(); ++i) all[i].heading += " [information]";
  return all;
}

void writeText(std::ostream& out, const AreaCheck& a, const BoardConfig& config, const CheckOptions& options,
               const LayoutLines& layoutLines) {
  const bool verbose = options.verbose;
  out << "area " << config.label(a.area) << " (" << terminalText(a.downloadPath) << ")";
  if (!a.listingProblem.empty()) {
    out << ": no listing used: " << terminalText(a.listingProblem) << '\n';
    return;
  }
  out << ": " << terminalText(a.listing) << ", " << a.lines << (a.lines == 1 ? " line" : " lines")
      << '\n';
  writeLayoutText(out, a.layout, config.parameterFileOf(a.area), layoutLines);
  const CodePage& page = config.codePageOf(a.area);
  out << "  " << a.registered.size() << " would be registered";
  if (a.otherLines)
    out << "; " << a.otherLines
        << (a.otherLines == 1 ? " header, separator or continuation line"
                              : " header, separator or continuation lines");
  if (a.continuationLines)
    out << "; " << a.continuationLines
        << (a.continuationLines == 1 ? " continuation line joins a description"
                                     : " continuation lines join descriptions");
  out << '\n';
  if (verbose)
    for (std::size_t i = 0; i < a.registered.size(); ++i) {
      const RegisteredName r = a.registered[i];
      out << "    " << terminalText(r.name, page) << atLine(r.line) << ": " << r.size << " bytes, "
          << fsys::dateText(r.dateWord) << '\n';
    }
  bool attention = false;
  for (const Finding& f : findingsOf(a, page, options.expectReimport, attention)) {
    out << "  " << f.items.count << ' ' << f.heading;
    if (verbose) {
      out << ":\n";
      for (std::size_t i = 0; i < f.items.count; ++i) out << "    " << f.items.item(i).full << '\n';
      continue;
    }
    out << ": ";
    for (std::size_t i = 0; i < f.items.count && i < kNamesInSummary; ++i)
      out << (i ? ", " : "") << f.items.item(i).brief;
    if (f.items.count > kNamesInSummary) out << ", …";
    out << '\n';
  }
}

Json listedItem(const ListedName& n, const CodePage& page) {
  Json item{{"name", displayText(n.name, page)}, {"line", n.line}};
  if (!n.detail.empty()) item["reason"] = n.detail;
  return item;
}

Json listedJson(const std::vector<ListedName>& names, const CodePage& page) {
  Json list = Json::array();
  for (const auto& n : names) list.push_back(listedItem(n, page));
  return list;
}

Json caseItem(const CaseDifference& c, const CodePage& page) {
  return {{"listed", displayText(c.listed, page)}, {"onDisk", displayText(c.onDisk, page)}, {"line", c.line}};
}

Json registeredItem(const RegisteredName& n, const CodePage& page) {
  return {{"name", displayText(n.name, page)},
          {"line", n.line},
          {"size", n.size},
          {"dateWord", n.dateWord},
          {"date", fsys::dateText(n.dateWord)}};
}

Json registeredJson(const std::vector<RegisteredName>& names, const CodePage& page) {
  Json list = Json::array();
  for (const auto& n : names) list.push_back(registeredItem(n, page));
  return list;
}

// Stand in an area's document for its lists that grow with its files,
// which are written item by item: an area of 200,000 names is never one
// tree (writeAreaJson()).
constexpr const char* kRegisteredPlace = "\u0001registered\u0001";
constexpr const char* kNotOnDiskPlace = "\u0001notOnDisk\u0001";
constexpr const char* kNotListedPlace = "\u0001notListed\u0001";
constexpr const char* kRegisteredAgainPlace = "\u0001registeredAgain\u0001";
constexpr const char* kCaseDiffersPlace = "\u0001caseDiffers\u0001";

Json areaJson(const AreaCheck& a, const BoardConfig& config, const LayoutLines& layoutLines,
              const CodePageCheck& codePage, bool reimportExpected) {
  const CodePage& page = config.codePageOf(a.area);
  Json j;
  j["area"] = a.area;
  j["name"] = displayText(config.nameOf(a.area).value_or(""));
  j["downloadPath"] = displayText(a.downloadPath);
  j["listing"] = a.listing.empty() ? Json(nullptr) : Json(displayText(a.listing));
  j["listingProblem"] = a.listingProblem.empty() ? Json(nullptr) : Json(a.listingProblem);
  j["lines"] = a.lines;
  j["otherLines"] = a.otherLines;
  j["needsAttention"] = a.needsAttention(reimportExpected) || codePage.differs();
  j["codepage"] = codePageJson(codePage);
  // Filled in by writeAreaJson(), one item at a time.
  j["registered"] = kRegisteredPlace;
  j["notOnDisk"] = kNotOnDiskPlace;
  j["notListed"] = kNotListedPlace;
  j["registeredAgain"] = kRegisteredAgainPlace;
  j["tooLong"] = listedJson(a.tooLong.items(), page);
  j["cutNames"] = listedJson(a.cutNames.items(), page);
  j["quotedNames"] = listedJson(a.quotedNames.items(), page);
  j["afterEnd"] = listedJson(a.afterEnd.items(), page);
  j["cutLines"] = a.cutLines.items();
  j["caseDiffers"] = kCaseDiffersPlace;
  j["wrappedYear"] = registeredJson(a.wrappedYear.items(), page);
  j["fourGiB"] = registeredJson(a.fourGiB.items(), page);
  j["continuationLines"] = a.continuationLines;
  j["continuationsWithoutFile"] = a.continuationsWithoutFile.items();
  if (a.copiedTimes)
    j["copiedTimes"] = {{"files", a.copiedTimes->files},
                        {"firstBirth", a.copiedTimes->firstBirth},
                        {"lastBirth", a.copiedTimes->lastBirth},
                        {"firstWrite", a.copiedTimes->firstWrite},
                        {"lastWrite", a.copiedTimes->lastWrite}};
  else
    j["copiedTimes"] = nullptr;
  j["layout"] = a.layout.measured ? layoutJson(a.layout, layoutLines) : Json(nullptr);
  return j;
}

// A document's text as dump(2) writes it at `depth` levels in: every line
// after the first indented two blanks a level.
std::string indented(const std::string& text, int depth) {
  const std::string margin(static_cast<std::size_t>(2 * depth), ' ');
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '\n') out += margin;
  }
  return out;
}

std::string dumped(const Json& j) { return j.dump(2, ' ', false, Json::error_handler_t::replace); }

// One area as an item of the document's "areas" (two levels in), as
// areaJson() makes it, with the lists that stand in it by their places
// written item by item, each as dump(2) would write it there.
void writeAreaJson(std::ostream& out, const AreaCheck& a, const BoardConfig& config,
                   const LayoutLines& layoutLines, const CodePageCheck& codePage, bool reimportExpected) {
  const CodePage& page = config.codePageOf(a.area);
  struct Streamed {
    const char* key;
    const char* place;
    std::size_t count;
    std::function<void(std::size_t)> write;
  };
  // The two lists of every registered file are written without a tree per
  // item, in the bytes dump(2) gives them (json_text.h escapes as it does);
  // the others are short but on a board that needs much attention.
  auto tree = [&out](const Json& item) { out << indented(dumped(item), 4); };
  auto listedText = [&out, &page](const ListedName& n) {
    out << "{\n          \"name\": ";
    writeJsonString(out, std::string_view(n.name), page);
    out << ",\n          \"line\": " << n.line;
    if (!n.detail.empty()) {
      out << ",\n          \"reason\": ";
      writeJsonString(out, std::string_view(n.detail));
    }
    out << "\n        }";
  };
  const Streamed lists[] = {
      {"registered", kRegisteredPlace, a.registered.size(),
       [&](std::size_t i) {
         const RegisteredName n = a.registered[i];
         out << "{\n          \"name\": ";
         writeJsonString(out, std::string_view(n.name), page);
         out << ",\n          \"line\": " << n.line << ",\n          \"size\": " << n.size
             << ",\n          \"dateWord\": " << n.dateWord << ",\n          \"date\": ";
         writeJsonString(out, std::string_view(fsys::dateText(n.dateWord)));
         out << "\n        }";
       }},
      {"notOnDisk", kNotOnDiskPlace, a.notOnDisk.size(), [&](std::size_t i) { tree(listedItem(a.notOnDisk[i], page)); }},
      {"notListed", kNotListedPlace, a.notListed.size(),
       [&](std::size_t i) { tree(Json(displayText(a.notListed[i], page))); }},
      {"registeredAgain", kRegisteredAgainPlace, a.registeredAgain.size(),
       [&](std::size_t i) { listedText(registeredAgainAt(a, i)); }},
      {"caseDiffers", kCaseDiffersPlace, a.caseDiffers.size(), [&](std::size_t i) { tree(caseItem(a.caseDiffers[i], page)); }},
  };
  const std::string area = indented(dumped(areaJson(a, config, layoutLines, codePage, reimportExpected)), 2);
  std::size_t from = 0;
  for (const Streamed& list : lists) {
    // A raw line feed is never inside a JSON text: the member's own line
    // is the only place this can stand.
    const std::string member = "\n      \"" + std::string(list.key) + "\": ";
    const std::string place = member + Json(list.place).dump();
    const std::size_t at = area.find(place, from);
    out << std::string_view(area).substr(from, at + member.size() - from);
    if (list.count == 0) {
      out << "[]";
    } else {
      out << '[';
      for (std::size_t i = 0; i < list.count; ++i) {
        out << (i ? ",\n        " : "\n        ");
        list.write(i);
      }
      out << "\n      ]";
    }
    from = at + place.size();
  }
  out << std::string_view(area).substr(from);
}

// The members of an object as dump(2) writes them inside the document,
// without its braces: "  \"key\": value" lines joined by ",\n".
std::string membersOf(const Json& object) {
  const std::string text = dumped(object);
  return text.substr(2, text.size() - 4);
}

// What the board's files are by content, once fsys sum has kept sums:
// how many are not summed, and each record whose content a record stored
// before it already holds in another area (an upload of a file that is
// there, a CD area copied twice). Only notes: none of it needs the import
// to change. False when the filebase could not be read.
bool writeContentNotes(Invocation& invocation, fsys::FilebaseReader& reader, const BoardConfig& config,
                       std::optional<std::int64_t> only, bool json) {
  std::int64_t files = 0, summed = 0;
  if (!reader.countSummed(only, files, summed)) return false;
  std::ostream& out = invocation.out;
  if (json) out << "  \"sums\": {\"files\": " << files << ", \"notSummed\": " << files - summed << ", \"sameContent\": [";
  std::size_t notes = 0;
  std::optional<fsys::FileRecord> first;
  std::string content;
  auto label = [&](const fsys::FileRecord& f) {
    return (f.area ? config.label(*f.area) : std::string("-")) + "  " +
           terminalText(f.name.value_or(""), config.codePageOf(f.area));
  };
  const bool ok = reader.forEachSameContent(0, only, [&](const fsys::FileRecord& f, const fsys::FileSums& sums) {
    const std::string key = sums.sha256 + std::to_string(sums.size);
    if (!first || key != content) {
      first = f;
      content = key;
      return true;
    }
    if (f.area == first->area || (only && f.area != only)) return true;
    if (json) {
      Json note = {{"id", *f.id},
                   {"area", f.area ? Json(*f.area) : Json(nullptr)},
                   {"name", displayText(f.name.value_or(""), config.codePageOf(f.area))},
                   {"sameAs", {{"id", *first->id},
                               {"area", first->area ? Json(*first->area) : Json(nullptr)},
                               {"name", displayText(first->name.value_or(""), config.codePageOf(first->area))}}}};
      out << (notes ? ", " : "") << note.dump(-1, ' ', false, Json::error_handler_t::replace);
    } else {
      out << "same content  " << label(f) << " (record " << *f.id << ") holds what " << label(*first) << " (record "
          << *first->id << ") holds\n";
    }
    ++notes;
    return outputOk(invocation);
  });
  if (json) out << "]},\n";
  else if (files > summed)
    out << "sums: " << files - summed << " of " << files << (files == 1 ? " file" : " files")
        << " not summed (fsys sum sums them)\n";
  return ok;
}

int runCheck(Invocation& invocation, const CheckOptions& options) {
  // As in the import: blocks from 256 KiB up (a directory's tables, an
  // area's names) are mapped on their own and given back when freed. By
  // default glibc raises that threshold each time such a block is freed,
  // and the tables of the next areas, listed on a thread of their own,
  // then stay in the heaps after their free: a million files in ten areas
  // peaked at 72 MiB so, 44 MiB with the threshold fixed.
  ::mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  BoardConfig config;
  if (!config.loadAreas(invocation)) return fail(invocation, config.problem());
  if (!config.hasAreas())
    return fail(invocation, "no area file " + terminalText(config.areaFilePath()) +
                                "; check needs the area file that tarvick reads (name it with --areas FILE)");
  if (!config.loadParameters(invocation)) return fail(invocation, config.problem());
  std::optional<std::int64_t> only;
  if (options.area) {
    if (!(only = areaArgument(invocation, config, *options.area))) return kFailed;
    if (*only < 1 || static_cast<std::uint64_t>(*only) > config.areas().size())
      return fail(invocation, "no area " + std::to_string(*only) + " in " +
                                  config.areaFilePath());
  }

  // The filebase only tells which names are there already; without one
  // the import would create it, and nothing is registered twice.
  std::unique_ptr<fsys::FilebaseReader> reader;
  std::string message;
  switch (fsys::FilebaseReader::open(invocation.directory, reader, message)) {
    case fsys::FilebaseReader::Status::kOk:
    case fsys::FilebaseReader::Status::kMissing:
      break;
    case fsys::FilebaseReader::Status::kRefused:
    case fsys::FilebaseReader::Status::kUnreadable:
      return fail(invocation, message + "; tarvick would refuse to import into it");
    case fsys::FilebaseReader::Status::kBusy:
      // tarvick waits for such a lock and says that another program is
      // writing; nothing is wrong with the filebase itself.
      return fail(invocation, message);
  }

  // The configuration lines tarvick passes over or misreads, before the
  // areas; those of other areas stay out of a check of one area.
  LayoutLines layoutLines{};
  std::vector<ConfigMistake> mistakes = parameterFileMistakes(config.parameterFilePath(), layoutLines);
  // The lines of the areas' own parameter files, each file once; its
  // mistakes concern the areas that name it.
  std::map<std::string, LayoutLines> ownLayoutLines;
  for (std::size_t i = 0; i < config.areas().size(); ++i) {
    const auto number = static_cast<std::int64_t>(i + 1);
    if (!config.hasOwnParameters(number)) continue;
    const std::string path = config.parameterFileOf(number);
    if (ownLayoutLines.count(path) != 0) continue;
    LayoutLines& lines = ownLayoutLines[path];
    lines = LayoutLines{};
    for (ConfigMistake& m : parameterFileMistakes(path, lines))
      if (!only || *only == number) {
        m.area = number;
        mistakes.push_back(std::move(m));
      }
  }
  auto layoutLinesOf = [&](std::int64_t area) -> const LayoutLines& {
    if (!config.hasOwnParameters(area)) return layoutLines;
    return ownLayoutLines.at(config.parameterFileOf(area));
  };
  for (ConfigMistake& m : areaFileMistakes(config.areaFilePath(), config.areas(), invocation.directory))
    if (!only || m.area == 0 || m.area == *only) mistakes.push_back(std::move(m));
  for (ConfigMistake& m : codePageMistakes(config))
    if (!only || m.area == *only) mistakes.push_back(std::move(m));

  auto search = makeDiskDirectorySearch();
  search->reportDates(config.settings().fileDateSource);
  search->keepTimeSpread();
  Progress progress(invocation.err, invocation.errIsTerminal, "lines");
  // Off a terminal nothing is shown, and nobody needs the listing's lines
  // counted beforehand.
  CheckProgress report;
  if (invocation.errIsTerminal)
    report = [&](const AreaCheck& a, std::size_t done, std::size_t total) {
      progress.update(config.label(a.area), done, total);
    };
  // The directories of the areas after the one checked are listed beside
  // its check, as the import lists them beside its registration, while
  // the search has room for them (one large directory ahead at most).
  std::size_t prepared = 0;
  auto prepareAfter = [&](std::size_t i) {
    if (only) return;
    prepared = std::max(prepared, i + 1);
    while (prepared < config.areas().size()) {
      const std::string& path = config.areas()[prepared++].downloadPath;
      if (!path.empty() && !search->prepareDirectory(BoardConfig::localDirectory(path, invocation.directory)))
        break;
    }
  };
  // Each area is written as soon as it is checked and then forgotten: a
  // board of a million files is held one area at a time, as the import
  // holds it.
  const bool json = options.format == "json";
  if (json) {
    Json head;
    head["format"] = kCheckJsonFormat;
    head["areaFile"] = displayText(config.areaFilePath());
    head["parameterFile"] = displayText(config.parameterFilePath());
    head["filebase"] = reader ? Json(displayText(reader->path())) : Json(nullptr);
    head["reimportExpected"] = options.expectReimport;
    Json configuration = Json::array();
    for (const ConfigMistake& m : mistakes)
      configuration.push_back({{"file", displayText(m.file)},
                               {"line", m.line},
                               {"area", m.area ? Json(m.area) : Json(nullptr)},
                               {"problem", displayText(m.problem)}});
    head["configuration"] = configuration;
    invocation.out << "{\n" << membersOf(head) << ",\n  \"areas\": [";
  } else {
    if (!reader)
      invocation.out << "no filebase yet: the import creates one, so nothing is registered "
                        "again\n";
    for (const ConfigMistake& m : mistakes)
      invocation.out << terminalText(m.file) << " line " << m.line << ": " << terminalText(m.problem) << '\n';
  }
  std::size_t checked = 0, registered = 0, attention = 0;
  LayoutGroups layouts;
  std::set<std::int64_t> misfits;  // the areas their columns do not fit
  LayoutGroupAreas groupAreas{[&](std::int64_t area) { return config.label(area); },
                              [&](std::int64_t area) { return misfits.count(area) != 0; },
                              [&](std::int64_t area) {
                                return config.hasOwnParameters(area) ? config.parameterFileOf(area) : std::string();
                              },
                              [&](std::int64_t area) { return Layout::of(config.settingsOf(area)); }};
  bool readOk = true;
  for (std::size_t i = 0; i < config.areas().size(); ++i) {
    if (only && static_cast<std::int64_t>(i) + 1 != *only) continue;
    prepareAfter(i);
    // The text without -v shows a few names of each finding: only those are kept.
    // Each area in its own columns, as the import reads it.
    AreaCheck a = checkArea(config.settingsOf(static_cast<std::int64_t>(i) + 1), config.areas(), i,
                            invocation.directory, *search,
                            reader.get(), report, readOk, json || options.verbose ? kEveryFinding : kNamesInSummary);
    progress.clear();
    if (!readOk) return readFailed(invocation, *reader);
    registered += a.registered.size();
    const CodePageCheck codePage = checkCodePage(config, a.area, a.listing);
    if (a.needsAttention(options.expectReimport) || codePage.differs()) ++attention;
    layouts.add(a.area, a.layout);
    if (a.layout.measured && !a.layout.fits) misfits.insert(a.area);
    if (json) {
      invocation.out << (checked ? ",\n    " : "\n    ");
      writeAreaJson(invocation.out, a, config, layoutLinesOf(a.area), codePage, options.expectReimport);
    } else {
      writeText(invocation.out, a, config, options, layoutLinesOf(a.area));
      invocation.out << codePageText(codePage, config);
    }
    ++checked;
    if (!outputOk(invocation)) return kFailed;
  }
  if (json) invocation.out << (checked ? "\n  ]" : "]") << ",\n";
  if (reader && reader->keepsSums() && !writeContentNotes(invocation, *reader, config, only, json))
    return readFailed(invocation, *reader);
  if (json) {
    Json tail;
    tail["layouts"] = layoutGroupsJson(layouts, groupAreas);
    tail["total"] = {{"areas", checked},
                     {"registered", registered},
                     {"areasNeedingAttention", attention},
                     {"configurationMistakes", mistakes.size()}};
    tail["needsAttention"] = attention != 0 || !mistakes.empty();
    invocation.out << membersOf(tail) << "\n}\n";
  } else {
    writeLayoutGroupsText(invocation.out, layouts, groupAreas, config.areaFilePath());
    invocation.out << "total: " << checked << (checked == 1 ? " area, " : " areas, ")
                   << registered << (registered == 1 ? " file" : " files")
                   << " would be registered; ";
    if (attention)
      invocation.out << attention << (attention == 1 ? " area needs" : " areas need") << " attention";
    if (attention && !mistakes.empty()) invocation.out << ", ";
    if (!mistakes.empty())
      invocation.out << mistakes.size()
                     << (mistakes.size() == 1 ? " configuration line needs" : " configuration lines need")
                     << " attention";
    if (!attention && mistakes.empty()) invocation.out << "nothing needs attention";
    invocation.out << '\n';
  }
  return attention || !mistakes.empty() ? kNeedsAttention : kDone;
}

}  // namespace

void addCheckCommand(CLI::App& app, Invocation& invocation) {
  auto* command = app.add_subcommand(
      "check", "Dry run of an import: per area, what tarvick would register and what it "
               "would pass over, and why; exit 3 when something needs attention");
  command->footer("Exit codes: 0 nothing needs attention; 3 something does; 1 no area file, no parameter file, an area file tarvick refuses or an unreadable filebase; 2 bad usage. See fsys(1).");
  auto options = std::make_shared<CheckOptions>();
  auto area = std::make_shared<std::string>();
  command->add_flag("-v,--verbose", options->verbose,
                    "list every name, with its line in the listing");
  command->add_flag("--expect-reimport", options->expectReimport,
                    "a board imported again and again (the cycle of import and prune --duplicates): a name "
                    "the filebase holds already is to be registered again and needs no attention (a name "
                    "listed twice still does); for a nightly check that is quiet when nothing is wrong");
  CLI::Option* areaOption =
      command->add_option("--area", *area, "only this area (number or name)")
          ->type_name("AREA");
  command->add_option("--format", options->format, "text (the default) or json")
      ->check(CLI::IsMember({"text", "json"}));
  command->callback([&invocation, options, area, areaOption] {
    CheckOptions given = *options;
    if (areaOption->count()) given.area = *area;
    invocation.exitCode = runCheck(invocation, given);
  });
}

}  // namespace tarvick::fsys_tool
