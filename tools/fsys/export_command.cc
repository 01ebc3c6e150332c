/*
 * Streams the contents of a filebase to an output, either as one JSON document with paths, files
 * and index, or as one of these tables in CSV. The command's callback checks the options, opens
 * the reader and calls writeJson or writeCsv, which turn each row the reader hands them into text
 * at once. Both go through the same display and date helpers, so the two formats show a value
 * alike. They return false when reading fails, and by then part of the output may already be
 * written, so the result has to be checked.
 */
#include "export_command.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "command.h"
#include "display_text.h"
#include "fsys/date_word.h"

namespace tarvick::fsys_tool {
namespace {

using Json = nlohmann::ordered_json;

// The version of the document's shape, the "format" member.
constexpr int kJsonFormat = 1;

// An absent value becomes null, which keeps it apart from an empty text. The bytes pass through
// displayText first, because the strict dump in ArrayWriter throws on invalid UTF-8.
Json text(const std::optional<std::string>& bytes) {
  return bytes ? Json(displayText(*bytes)) : Json(nullptr);
}

Json number(const std::optional<std::int64_t>& value) {
  return value ? Json(*value) : Json(nullptr);
}

// Any number but 0 is true; an absent one stays null and is not turned into false.
Json flag(const std::optional<std::int64_t>& value) {
  return value ? Json(*value != 0) : Json(nullptr);
}

Json date(const std::optional<std::int64_t>& dateWord) {
  return dateWord ? Json(dateOf(dateWord)) : Json(nullptr);
}

Json time(const std::optional<std::int64_t>& timeWord) {
  return timeWord ? Json(timeOf(timeWord)) : Json(nullptr);
}

Json pathJson(const fsys::PathRow& row) {
  return Json{{"index", row.index}, {"path", displayText(row.path)}};
}

// Fills one reused object, member by member in a fixed order: building a
// fresh object for each of a million files costs more than the rest of the
// export together.
void fillFileJson(Json& j, const fsys::FileRecord& f) {
  // An ordered_json member keeps its place when assigned again, so the order of the first call
  // holds for the whole export. Every member must be set on every call, even to null: one skipped
  // would still show the value of the file before.
  j["id"] = number(f.id);
  j["name"] = text(f.name);
  j["area"] = number(f.area);
  j["pathIndex"] = number(f.pathIndex);
  j["uploader"] = text(f.uploader);
  j["dateWord"] = number(f.dateWord);
  j["date"] = date(f.dateWord);
  j["timeWord"] = number(f.timeWord);
  j["time"] = time(f.timeWord);
  j["size"] = number(f.size);
  j["downloads"] = number(f.downloads);
  j["downloadable"] = flag(f.downloadable);
  j["listed"] = flag(f.listed);
  j["description"] = text(f.description);
}

// Fills a reused object in the same way as fillFileJson. The name and fileId of an index row are
// not optional, so they need no null.
void fillIndexJson(Json& j, const fsys::IndexRow& row) {
  j["name"] = displayText(row.name);
  j["area"] = number(row.area);
  j["dateWord"] = number(row.dateWord);
  j["date"] = date(row.dateWord);
  j["timeWord"] = number(row.timeWord);
  j["time"] = time(row.timeWord);
  j["fileId"] = row.fileId;
}

// One member holding an array, one element per line, so that the document
// streams: a million files never stand in memory at once.
class ArrayWriter {
 public:
  // Opens the member at once, and the destructor closes it. The scope of the object thus decides
  // where the array ends, and two of them must not be alive together on one stream.
  ArrayWriter(std::ostream& out, const char* name, bool last) : out_(out), last_(last) {
    out_ << '"' << name << "\":[";
  }
  // An array without elements closes as [] on the same line. The last member also closes the
  // object that writeJson opened, while the others leave a comma for the next.
  ~ArrayWriter() { out_ << (first_ ? "]" : "\n]") << (last_ ? "}\n" : ",\n"); }
  ArrayWriter(const ArrayWriter&) = delete;
  ArrayWriter& operator=(const ArrayWriter&) = delete;

  // The -1 keeps an element on one line, and the false leaves characters beyond ASCII unescaped.
  // The constant true lets the callers return this call as their callback's result.
  bool add(const Json& element) {
    out_ << (first_ ? "\n" : ",\n") << element.dump(-1, ' ', false, Json::error_handler_t::strict);
    first_ = false;
    return true;
  }

 private:
  std::ostream& out_;
  bool last_;
  bool first_ = true;
};

std::string csvNumber(const std::optional<std::int64_t>& value) { return numberText(value); }

// An absent flag gives an empty field, not "false".
std::string csvFlag(const std::optional<std::int64_t>& value) {
  return value ? (*value ? "true" : "false") : "";
}

// CSV has no null, so an absent text becomes an empty field.
std::string csvText(const std::optional<std::string>& bytes) {
  return bytes ? csvField(displayText(*bytes)) : std::string();
}

// RFC 4180 ends every record with CR LF, the header too.
void csvRecord(std::ostream& out, const std::vector<std::string>& fields) {
  // Fields are written as they come: text that may hold a comma, quote or line end must have gone
  // through csvField before.
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) out << ',';
    out << fields[i];
  }
  out << "\r\n";
}

}  // namespace

// Quotes a field only when it holds a comma, a quote, CR or LF, and doubles the quotes inside: 5"
// disk becomes "5"" disk".
std::string csvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

// Each array has its own block, so that its writer closes it before the next one opens. After a
// failed read the later reads are skipped, but their writers still run, and the document ends well
// formed with empty arrays. Only the false returned tells that it is incomplete.
bool writeJson(fsys::FilebaseReader& reader, std::ostream& out) {
  out << "{\"format\":" << kJsonFormat << ",\n";
  bool ok = true;
  {
    ArrayWriter paths(out, "paths", false);
    ok = ok && reader.forEachPath([&](const fsys::PathRow& r) { return paths.add(pathJson(r)); });
  }
  {
    ArrayWriter files(out, "files", false);
    // Declared outside the callback so that all files share this one object.
    Json element = Json::object();
    ok = ok && reader.forEachFile(std::nullopt, [&](const fsys::FileRecord& f) {
      fillFileJson(element, f);
      return files.add(element);
    });
  }
  {
    ArrayWriter index(out, "index", true);
    Json element = Json::object();
    ok = ok && reader.forEachIndexEntry([&](const fsys::IndexRow& r) {
      fillIndexJson(element, r);
      return index.add(element);
    });
  }
  return ok;
}

// The header is written before any row, so an empty table still gives one record. Nothing ties a
// header to its rows: a column added or moved must be changed in both lists.
bool writeCsv(fsys::FilebaseReader& reader, CsvTable table, std::ostream& out) {
  switch (table) {
    case CsvTable::kPaths:
      csvRecord(out, {"index", "path"});
      return reader.forEachPath([&](const fsys::PathRow& r) {
        csvRecord(out, {std::to_string(r.index), csvField(displayText(r.path))});
        return true;
      });
    case CsvTable::kIndex:
      csvRecord(out, {"name", "area", "dateWord", "date", "timeWord", "time", "fileId"});
      return reader.forEachIndexEntry([&](const fsys::IndexRow& r) {
        csvRecord(out, {csvField(displayText(r.name)), csvNumber(r.area), csvNumber(r.dateWord),
                        dateOf(r.dateWord), csvNumber(r.timeWord), timeOf(r.timeWord),
                        std::to_string(r.fileId)});
        return true;
      });
    // The files table is written after the switch, so that every way through the function ends in
    // a return.
    case CsvTable::kFiles:
      break;
  }
  csvRecord(out, {"id", "name", "area", "pathIndex", "uploader", "dateWord", "date", "timeWord",
                  "time", "size", "downloads", "downloadable", "listed", "description"});
  return reader.forEachFile(std::nullopt, [&](const fsys::FileRecord& f) {
    csvRecord(out, {csvNumber(f.id), csvText(f.name), csvNumber(f.area), csvNumber(f.pathIndex),
                    csvText(f.uploader), csvNumber(f.dateWord), dateOf(f.dateWord),
                    csvNumber(f.timeWord), timeOf(f.timeWord), csvNumber(f.size),
                    csvNumber(f.downloads), csvFlag(f.downloadable), csvFlag(f.listed),
                    csvText(f.description)});
    return true;
  });
}

void addExportCommand(CLI::App& app, Invocation& invocation) {
  auto* command = app.add_subcommand(
      "export", "Print everything the filebase holds: one JSON document, or one table as CSV");
  // The options are bound to these strings and the callback runs during the later parse, after
  // this function has returned. Shared ownership through the callback's copies keeps them alive
  // until then; `invocation` is held by reference and must live as long.
  auto format = std::make_shared<std::string>("json");
  auto table = std::make_shared<std::string>();
  command->add_option("--format", *format, "json (the default) or csv")
      ->check(CLI::IsMember({"json", "csv"}));
  command
      ->add_option("--table", *table,
                   "with --format csv: files (the default), paths or index")
      ->check(CLI::IsMember({"files", "paths", "index"}));
  command->callback([&invocation, format, table] {
    // An empty table means that the option was not given, since the membership check refuses an
    // empty word. The test comes before the filebase is opened, so a wrong combination touches
    // nothing.
    if (*format == "json" && !table->empty())
      throw CLI::ValidationError("--table", "--table goes with --format csv only");
    auto reader = openFilebase(invocation);
    if (!reader) return;
    bool ok;
    if (*format == "json") {
      ok = writeJson(*reader, invocation.out);
    } else {
      // No --table leaves the string empty, which falls through to the files.
      CsvTable which = *table == "paths"   ? CsvTable::kPaths
                       : *table == "index" ? CsvTable::kIndex
                                           : CsvTable::kFiles;
      ok = writeCsv(*reader, which, invocation.out);
    }
    if (!ok) readFailed(invocation, *reader);
  });
}

}  // namespace tarvick::fsys_tool
