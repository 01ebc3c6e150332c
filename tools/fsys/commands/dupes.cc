// fsys dupes: the records of one content (size and SHA-256, as fsys sum
// stored them) across every area and name, or of one name in more than
// one area. The groups come from the filebase in their order, one at a
// time, so that a board of a million records is never held.
#include <CLI/CLI.hpp>

#include <memory>

#include "board_config.h"
#include "command.h"
#include "sums/content_sums.h"
#include "text/display_text.h"
#include "text/json_text.h"

namespace tarvick::fsys_tool {
namespace {

enum class DupesFormat { kTable, kTsv, kJson };

struct DupesOptions {
  bool byName = false;
  std::int64_t minSize = 0;
  std::optional<std::string> area;
  DupesFormat format = DupesFormat::kTable;
};

// The SHA-256 in a table row: enough of it to tell contents apart by eye.
constexpr std::size_t kShownDigits = 16;

// Writes each record as it arrives and keeps only the current key, two counts and a flag. The
// calls go begin(), add() for every record, then finish() once: the JSON brackets are opened and
// closed across all three, so leaving one out breaks the document. The output, options and config
// are held by reference and must outlive the writer.
class DupesWriter {
 public:
  DupesWriter(Invocation& invocation, const DupesOptions& options, const BoardConfig& config)
      : out_(invocation.out), options_(options), config_(config) {}

  // A record of the group that `key` names; a new key begins a new group.
  void add(const std::string& key, const fsys::FileRecord& f, const std::optional<fsys::FileSums>& sums) {
    // A key is compared only with the one before it, so the records of a group must come one after
    // another. The count is tested too because `key_` starts out empty: a first group of records
    // without a name has the empty key as well and would otherwise get no heading.
    if (groups_ == 0 || key != key_) startGroup(key, f, sums);
    ++records_;
    const CodePage& page = config_.codePageOf(f.area);
    // The digest's text only where a row shows it whole or in part.
    const bool showsSha = options_.format != DupesFormat::kTable || options_.byName;
    const std::string sha = sums && showsSha ? hexOf(sums->sha256) : std::string();
    switch (options_.format) {
      case DupesFormat::kTable:
        out_ << "  " << (f.area ? config_.label(*f.area) : "-") << "  " << terminalText(f.name.value_or(""), page)
             << "  " << numberText(f.size) << " bytes  " << dateOf(f.dateWord) << "  " << numberText(f.downloads)
             << (f.downloads == 1 ? " download" : " downloads") << "  record " << *f.id;
        if (options_.byName) out_ << "  " << (sums ? "SHA-256 " + sha.substr(0, kShownDigits) + "…" : "not summed");
        out_ << '\n';
        break;
      case DupesFormat::kTsv:
        // Rows carry their group's number, since TSV has no heading lines; startGroup() has
        // already counted the group, so the first is 1.
        out_ << groups_ << '\t' << numberText(f.area) << '\t' << displayText(f.name.value_or(""), page) << '\t'
             << *f.id << '\t' << numberText(f.size) << '\t' << dateOf(f.dateWord) << '\t' << numberText(f.downloads)
             << '\t' << sha << '\n';
        break;
      case DupesFormat::kJson:
        out_ << (firstInGroup_ ? "" : ",") << "\n{\"id\":" << *f.id << ",\"area\":";
        writeJsonNumber(out_, f.area);
        out_ << ",\"name\":";
        writeJsonString(out_, f.name, page);
        out_ << ",\"size\":";
        writeJsonNumber(out_, f.size);
        out_ << ",\"date\":";
        writeJsonString(out_, f.dateWord ? std::optional<std::string>(dateOf(f.dateWord)) : std::nullopt);
        out_ << ",\"downloads\":";
        writeJsonNumber(out_, f.downloads);
        out_ << ",\"sha256\":";
        writeJsonString(out_, sums ? std::optional<std::string>(sha) : std::nullopt);
        out_ << '}';
        break;
    }
    firstInGroup_ = false;
  }

  void begin() {
    if (options_.format == DupesFormat::kJson)
      out_ << "{\"by\":\"" << (options_.byName ? "name" : "content") << "\",\"groups\":[";
  }

  void finish(std::int64_t notSummed) {
    if (options_.format == DupesFormat::kJson) {
      // startGroup() closes the group before it, so the last one is still open here. With no
      // groups there is nothing to close, and the output joins up as an empty "groups" array
      // followed by "notSummed".
      out_ << (groups_ ? "]}\n" : "") << "],\n\"notSummed\":" << notSummed << "}\n";
      return;
    }
    if (options_.format == DupesFormat::kTsv) return;
    // By name this reads like "2 names in more than one area, 4 records", by content like "1
    // content held by more than one record, 2 records"; the parts for the other mode are empty
    // strings.
    out_ << "fsys dupes: " << groups_ << (options_.byName ? (groups_ == 1 ? " name" : " names") : "")
         << (options_.byName ? " in more than one area, " : (groups_ == 1 ? " content" : " contents"))
         << (options_.byName ? "" : " held by more than one record, ") << records_
         << (records_ == 1 ? " record" : " records");
    if (!options_.byName && notSummed > 0)
      out_ << "; " << notSummed << (notSummed == 1 ? " file is" : " files are")
           << " not summed and not compared (fsys sum sums them)";
    out_ << '\n';
  }

  std::uint64_t groups() const { return groups_; }

 private:
  // By content the sums must be present, and runDupes() passes them for every record on that path;
  // by name they may be missing and are not used here.
  void startGroup(const std::string& key, const fsys::FileRecord& f, const std::optional<fsys::FileSums>& sums) {
    key_ = key;
    if (options_.format == DupesFormat::kJson) {
      out_ << (groups_ ? "]},\n" : "\n") << "{";
      if (options_.byName) {
        out_ << "\"name\":";
        writeJsonString(out_, f.name, config_.codePageOf(f.area));
      } else {
        out_ << "\"size\":" << sums->size << ",\"sha256\":\"" << hexOf(sums->sha256) << "\",\"crc32\":\""
             << crcText(sums->crc32) << '"';
      }
      out_ << ",\"files\":[";
    } else if (options_.format == DupesFormat::kTable) {
      if (options_.byName)
        out_ << "same name  " << terminalText(f.name.value_or(""), config_.codePageOf(f.area)) << '\n';
      else
        out_ << "same content  " << sums->size << " bytes  SHA-256 " << hexOf(sums->sha256) << '\n';
    }
    // Counted only after the heading, whose JSON separator asks whether an earlier group is open,
    // and before add() writes the row that shows the number.
    ++groups_;
    firstInGroup_ = true;
  }

  std::ostream& out_;
  const DupesOptions& options_;
  const BoardConfig& config_;
  std::string key_;
  std::uint64_t groups_ = 0, records_ = 0;
  bool firstInGroup_ = true;
};

// The name as the import matches names: in any ASCII letter case.
std::string foldedName(const std::string& name) {
  std::string folded = name;
  // Bytes outside A to Z stay as they are, whatever the code page, so two names that differ in the
  // case of an accented letter keep different keys.
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return folded;
}

int runDupes(Invocation& invocation, const DupesOptions& options) {
  ReadingStart start;
  if (!startReading(invocation, options.area, start)) return kFailed;
  fsys::FilebaseReader& reader = *start.reader;
  if (start.area) {
    bool exists = false;
    if (!reader.areaExists(*start.area, exists)) return readFailed(invocation, reader);
    if (!exists) return noAreaInFilebase(invocation, start.config, *start.area);
  }
  std::int64_t files = 0, summed = 0;
  // Counted before the writer begins, so a failure here leaves no half-written document. The count
  // follows the area but not `minSize`: files below that size are still reported as not summed.
  if (!reader.countSummed(start.area, files, summed)) return readFailed(invocation, reader);
  DupesWriter writer(invocation, options, start.config);
  writer.begin();
  bool ok = true;
  if (options.byName) {
    ok = reader.forEachSameName(options.minSize, start.area,
                                [&](const fsys::FileRecord& f, const std::optional<fsys::FileSums>& sums) {
                                  writer.add(foldedName(f.name.value_or("")), f, sums);
                                  return outputOk(invocation);
                                });
  } else {
    ok = reader.forEachSameContent(options.minSize, start.area, [&](const fsys::FileRecord& f, const fsys::FileSums& s) {
      // The digest has a fixed length and comes first, so digest and size cannot run into each
      // other, and equal keys mean that both are equal.
      writer.add(s.sha256 + std::to_string(s.size), f, s);
      return outputOk(invocation);
    });
  }
  // A failed output makes the callbacks return false, so the output is asked first to tell a write
  // error from a read error.
  if (!ok) return outputOk(invocation) ? readFailed(invocation, reader) : writeFailed(invocation);
  writer.finish(files - summed);
  // finish() writes after the last callback has looked at the output, so its own text needs this
  // check before the exit code can report a result.
  if (!outputOk(invocation)) return writeFailed(invocation);
  return writer.groups() ? kNeedsAttention : kDone;
}

}  // namespace

// The parser fills these values and runs the callback after this function has returned, so they
// live in shared pointers that the callback holds. `invocation` is captured by reference and must
// outlive the parsing.
void addDupesCommand(CLI::App& app, Invocation& invocation) {
  auto* command = app.add_subcommand(
      "dupes", "Find the records of one content across areas and names, or of one name in several areas");
  command->footer(
      "Exit codes: 0 no duplicates; 1 no filebase, an unknown area or another error; 2 bad usage; 3 duplicates "
      "found. See fsys(1).");
  auto options = std::make_shared<DupesOptions>();
  auto by = std::make_shared<std::string>("content");
  auto area = std::make_shared<std::string>();
  auto format = std::make_shared<std::string>();
  command->add_option("--by", *by, "content (the size and SHA-256 that fsys sum stored) or name (in any letter case, "
                                   "in more than one area); default content")
      ->check(CLI::IsMember({"content", "name"}));
  command->add_option("--min-size", options->minSize, "only files of at least this many bytes")
      ->type_name("BYTES")
      ->check(CLI::NonNegativeNumber);
  CLI::Option* areaOption =
      command->add_option("--area", *area, "only the groups with a record in this area (number or name)")
          ->type_name("AREA");
  command->add_option("--format", *format, "table (default), tsv or json")
      ->check(CLI::IsMember({"table", "tsv", "json"}));
  command->callback([&invocation, options, by, area, areaOption, format] {
    DupesOptions given = *options;
    given.byName = *by == "name";
    // Whether the option was given decides, not whether its text is empty, so an empty --area is
    // still passed on as an area.
    if (areaOption->count()) given.area = *area;
    given.format = *format == "json" ? DupesFormat::kJson : *format == "tsv" ? DupesFormat::kTsv : DupesFormat::kTable;
    invocation.exitCode = runDupes(invocation, given);
  });
}

}  // namespace tarvick::fsys_tool
