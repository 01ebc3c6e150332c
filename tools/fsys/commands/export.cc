#include "commands/export.h"

#include <CLI/CLI.hpp>

#include "command.h"
#include "fsys/date_word.h"
#include "sums/content_sums.h"
#include "text/display_text.h"
#include "text/json_text.h"

namespace tarvick::fsys_tool {
namespace {

// The version of the document's shape, the "format" member.
constexpr int kJsonFormat = 1;

std::optional<std::string> dateText(const std::optional<std::int64_t>& dateWord) {
  return dateWord ? std::optional<std::string>(dateOf(dateWord)) : std::nullopt;
}

std::optional<std::string> timeText(const std::optional<std::int64_t>& timeWord) {
  return timeWord ? std::optional<std::string>(timeOf(timeWord)) : std::nullopt;
}

// Members are written one by one, in a fixed order, straight to the
// stream: no element is built first, so a huge description is never copied
// whole.
class Members {
 public:
  explicit Members(std::ostream& out) : out_(out) { out_ << '{'; }
  ~Members() { out_ << '}'; }
  Members(const Members&) = delete;
  Members& operator=(const Members&) = delete;

  std::ostream& name(const char* member) {
    out_ << (first_ ? "\"" : ",\"") << member << "\":";
    first_ = false;
    return out_;
  }

 private:
  std::ostream& out_;
  bool first_ = true;
};

// The area of a recorded path: its index plus 1, as the import numbers them.
std::int64_t areaOfPath(std::int64_t index) { return index + 1; }

void writePath(std::ostream& out, const fsys::PathRow& row, const CodePage& page) {
  Members m(out);
  m.name("index") << row.index;
  writeJsonString(m.name("path"), std::string_view(row.path), page);
}

// The sums as sha256sum and crc32(1) print them; none when not summed.
std::optional<std::string> crcOf(const std::optional<fsys::FileSums>& sums) {
  return sums ? std::optional<std::string>(crcText(sums->crc32)) : std::nullopt;
}
std::optional<std::string> sha256Of(const std::optional<fsys::FileSums>& sums) {
  return sums ? std::optional<std::string>(hexOf(sums->sha256)) : std::nullopt;
}

void writeFile(std::ostream& out, const fsys::FileRecord& f, const std::optional<fsys::FileSums>& sums,
               const CodePage& page) {
  Members m(out);
  writeJsonNumber(m.name("id"), f.id);
  writeJsonString(m.name("name"), f.name, page);
  writeJsonNumber(m.name("area"), f.area);
  writeJsonNumber(m.name("pathIndex"), f.pathIndex);
  writeJsonString(m.name("uploader"), f.uploader, page);
  writeJsonNumber(m.name("dateWord"), f.dateWord);
  writeJsonString(m.name("date"), dateText(f.dateWord));
  writeJsonNumber(m.name("timeWord"), f.timeWord);
  writeJsonString(m.name("time"), timeText(f.timeWord));
  writeJsonNumber(m.name("size"), f.size);
  writeJsonNumber(m.name("downloads"), f.downloads);
  writeJsonFlag(m.name("downloadable"), f.downloadable);
  writeJsonFlag(m.name("listed"), f.listed);
  writeJsonString(m.name("description"), f.description, page);
  writeJsonString(m.name("crc32"), crcOf(sums));
  writeJsonString(m.name("sha256"), sha256Of(sums));
}

void writeIndexEntry(std::ostream& out, const fsys::IndexRow& row, const CodePage& page) {
  Members m(out);
  writeJsonString(m.name("name"), std::string_view(row.name), page);
  writeJsonNumber(m.name("area"), row.area);
  writeJsonNumber(m.name("dateWord"), row.dateWord);
  writeJsonString(m.name("date"), dateText(row.dateWord));
  writeJsonNumber(m.name("timeWord"), row.timeWord);
  writeJsonString(m.name("time"), timeText(row.timeWord));
  m.name("fileId") << row.fileId;
}

// One member holding an array, one element per line, so that the document
// streams: a million files never stand in memory at once. The array is
// closed only by close(): an export whose read fails halfway leaves its
// document without its closing brackets, visibly incomplete.
class ArrayWriter {
 public:
  ArrayWriter(std::ostream& out, const char* name) : out_(out) { out_ << '"' << name << "\":["; }

  // False once the output failed: the reading stops there.
  template <typename Row, typename Write>
  bool add(const Row& row, Write write) {
    out_ << (first_ ? "\n" : ",\n");
    write(out_, row);
    first_ = false;
    return out_.good();
  }
  void close(bool last) { out_ << (first_ ? "]" : "\n]") << (last ? "}\n" : ",\n"); }

 private:
  std::ostream& out_;
  bool first_ = true;
};

std::string csvNumber(const std::optional<std::int64_t>& value) { return numberText(value); }

std::string csvFlag(const std::optional<std::int64_t>& value) {
  return value ? (*value ? "true" : "false") : "";
}

// A text field. On a terminal the text is shown as list and show show it,
// its line feeds kept so that the records keep their shape; anywhere else
// it is the text itself, for the program that reads it.
std::string csvText(std::string_view bytes, const CodePage& page, bool terminal) {
  return csvField(terminal ? terminalText(bytes, page, true) : displayText(bytes, page));
}

std::string csvText(const std::optional<std::string>& bytes, const CodePage& page, bool terminal) {
  return bytes ? csvText(std::string_view(*bytes), page, terminal) : std::string();
}

// RFC 4180 ends every record with CR LF, the header too.
void csvRecord(std::ostream& out, const std::vector<std::string>& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) out << ',';
    out << fields[i];
  }
  out << "\r\n";
}

}  // namespace

std::string csvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

bool writeJson(fsys::FilebaseReader& reader, std::ostream& out, const BoardConfig& config) {
  out << "{\"format\":" << kJsonFormat << ",\n";
  ArrayWriter paths(out, "paths");
  if (!reader.forEachPath([&](const fsys::PathRow& r) {
        return paths.add(r, [&](std::ostream& o, const fsys::PathRow& row) {
          writePath(o, row, config.codePageOf(areaOfPath(row.index)));
        });
      }))
    return false;
  paths.close(false);
  if (!out) return true;
  ArrayWriter files(out, "files");
  if (!reader.forEachFileAndSums(std::nullopt, [&](const fsys::FileRecord& f, const std::optional<fsys::FileSums>& s) {
        return files.add(f, [&](std::ostream& o, const fsys::FileRecord& file) {
          writeFile(o, file, s, config.codePageOf(file.area));
        });
      }))
    return false;
  files.close(false);
  if (!out) return true;
  ArrayWriter index(out, "index");
  if (!reader.forEachIndexEntry([&](const fsys::IndexRow& r) {
        return index.add(r, [&](std::ostream& o, const fsys::IndexRow& row) {
          writeIndexEntry(o, row, config.codePageOf(row.area));
        });
      }))
    return false;
  index.close(true);
  return true;
}

bool writeCsv(fsys::FilebaseReader& reader, CsvTable table, std::ostream& out,
              const BoardConfig& config, bool terminal) {
  switch (table) {
    case CsvTable::kPaths:
      csvRecord(out, {"index", "path"});
      return reader.forEachPath([&](const fsys::PathRow& r) {
        csvRecord(out, {std::to_string(r.index),
                        csvText(std::string_view(r.path), config.codePageOf(areaOfPath(r.index)), terminal)});
        return out.good();
      });
    case CsvTable::kIndex:
      csvRecord(out, {"name", "area", "dateWord", "date", "timeWord", "time", "fileId"});
      return reader.forEachIndexEntry([&](const fsys::IndexRow& r) {
        csvRecord(out, {csvText(std::string_view(r.name), config.codePageOf(r.area), terminal), csvNumber(r.area),
                        csvNumber(r.dateWord),
                        dateOf(r.dateWord), csvNumber(r.timeWord), timeOf(r.timeWord),
                        std::to_string(r.fileId)});
        return out.good();
      });
    case CsvTable::kFiles:
      break;
  }
  csvRecord(out, {"id", "name", "area", "pathIndex", "uploader", "dateWord", "date", "timeWord",
                  "time", "size", "downloads", "downloadable", "listed", "description", "crc32", "sha256"});
  return reader.forEachFileAndSums(std::nullopt, [&](const fsys::FileRecord& f, const std::optional<fsys::FileSums>& s) {
    const CodePage& page = config.codePageOf(f.area);
    csvRecord(out, {csvNumber(f.id), csvText(f.name, page, terminal), csvNumber(f.area),
                    csvNumber(f.pathIndex), csvText(f.uploader, page, terminal), csvNumber(f.dateWord),
                    dateOf(f.dateWord),
                    csvNumber(f.timeWord), timeOf(f.timeWord), csvNumber(f.size),
                    csvNumber(f.downloads), csvFlag(f.downloadable), csvFlag(f.listed),
                    csvText(f.description, page, terminal), crcOf(s).value_or(""), sha256Of(s).value_or("")});
    return out.good();
  });
}

void addExportCommand(CLI::App& app, Invocation& invocation) {
  auto* command = app.add_subcommand(
      "export", "Print everything the filebase holds: one JSON document, or one table as CSV");
  command->footer("Exit codes: 0 done; 1 no filebase, an unreadable one, or output that could not be written; 2 bad usage. See fsys(1).");
  auto format = std::make_shared<std::string>("json");
  auto table = std::make_shared<std::string>();
  command->add_option("--format", *format, "json (the default) or csv")
      ->check(CLI::IsMember({"json", "csv"}));
  command
      ->add_option("--table", *table,
                   "with --format csv: files (the default), paths or index")
      ->check(CLI::IsMember({"files", "paths", "index"}));
  command->callback([&invocation, format, table] {
    if (*format == "json" && !table->empty())
      throw CLI::ValidationError("--table", "--table goes with --format csv only");
    auto reader = openFilebase(invocation);
    if (!reader) return;
    // The area file only for the code pages: an export without one is
    // read as CP437 (or --codepage), and says nothing about it.
    BoardConfig config;
    if (!config.loadAreas(invocation)) {
      invocation.out.flush();
      invocation.err << "fsys: " << config.problem() << "; its texts are read as "
                     << config.codePageOf(std::nullopt).name() << '\n';
    }
    reportUnknownCodePages(invocation, config);
    bool ok;
    if (*format == "json") {
      ok = writeJson(*reader, invocation.out, config);
    } else {
      CsvTable which = *table == "paths"   ? CsvTable::kPaths
                       : *table == "index" ? CsvTable::kIndex
                                           : CsvTable::kFiles;
      ok = writeCsv(*reader, which, invocation.out, config, invocation.outIsTerminal);
    }
    if (!ok) readFailed(invocation, *reader);
  });
}

}  // namespace tarvick::fsys_tool
