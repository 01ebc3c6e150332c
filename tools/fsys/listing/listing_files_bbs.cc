#include "listing/listing_files_bbs.h"

#include <algorithm>

#include "board/continuation_lines.h"
#include "board/listing_fields.h"
#include "board/reflow.h"

namespace tarvick::fsys_tool {
namespace {

// Characters of a listing line without its line feed: what tarvick keeps.
constexpr std::size_t kLineRoom = kListingLineCapacity - 1;
constexpr std::size_t kHeaderWidth = 79;

struct Field {
  const char* keyword;
  std::size_t start;
  std::size_t end;  // last column
};

std::string quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

// Pads `line` with blanks up to (not including) the 1-based `column`.
void padTo(std::string& line, std::size_t column) {
  if (line.size() + 1 < column) line.append(column - 1 - line.size(), ' ');
}

// The bytes a listing cannot carry: tarvick's reader drops carriage
// returns, ends the file at Ctrl-Z and the line at NUL.
bool unlistable(char c) { return c == '\r' || c == '\x1a' || c == '\0'; }

std::string listableText(std::string_view text, bool& replaced) {
  std::string out(text);
  for (char& c : out)
    if (unlistable(c)) {
      c = ' ';
      replaced = true;
    }
  return out;
}

// The stored lines of a description on one line: a run of line feeds with
// the blanks around it becomes one blank, and none is left at either end.
// The import's own breaking (a line feed after the word that reaches 60,
// 120, ... characters, the next line starting with its blank) comes back
// from this byte for byte.
std::string joinedLines(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '\n') {
      out += text[i++];
      continue;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    while (i < text.size() && (text[i] == '\n' || text[i] == ' ')) ++i;
    if (!out.empty() && i < text.size()) out += ' ';
  }
  return out;
}

// Whether a word may not begin a continuation line: the import drops the
// blanks and tabs that begin its text, and, where no marker stands before
// the text, takes a "|" or "+" there for the marker.
bool cannotLeadContinuation(std::string_view word, bool marked) {
  return word.front() == '\t' || (!marked && (word.front() == '|' || word.front() == '+'));
}

// `line` in pieces, the first of at most `firstRoom` characters and the
// others of at most `room`, broken at blanks; a word longer than the room
// stays whole, and so does a word that cannot begin a continuation line
// stay after the word before it, past the room if need be, so that the
// import reads back the same words.
std::vector<std::string> wrapped(std::string_view line, std::size_t firstRoom, std::size_t room,
                                 bool marked) {
  std::vector<std::string> pieces;
  std::string piece;
  std::size_t i = 0;
  while (i < line.size()) {
    std::size_t wordEnd = line.find(' ', i);
    if (wordEnd == std::string_view::npos) wordEnd = line.size();
    std::string_view word = line.substr(i, wordEnd - i);
    if (!word.empty()) {
      const std::size_t limit = pieces.empty() ? firstRoom : room;
      if (!piece.empty() && piece.size() + 1 + word.size() > limit &&
          !cannotLeadContinuation(word, marked)) {
        pieces.push_back(piece);
        piece.clear();
      }
      if (!piece.empty()) piece += ' ';
      piece.append(word);
    }
    i = wordEnd + 1;
  }
  if (!piece.empty()) pieces.push_back(piece);
  return pieces;
}

std::string counterText(std::int64_t downloads, std::size_t length) {
  std::string digits = std::to_string(downloads);
  std::size_t inside = length - 2;
  if (digits.size() <= inside)
    return "[" + std::string(inside - digits.size(), ' ') + digits + "]";
  // The import reads the columns after the bracket: they hold one digit
  // more when the closing bracket is left out.
  return "[" + digits;
}

// The largest count (or, below zero, the smallest) whose digits fill the
// columns after the bracket.
std::int64_t clippedCount(std::int64_t downloads, std::size_t length) {
  std::size_t room = length - 1;
  std::int64_t limit = 0;
  for (std::size_t k = 0; k < (downloads < 0 ? room - 1 : room) && k < 18; ++k)
    limit = limit * 10 + 9;
  return downloads < 0 ? -limit : limit;
}

Settings settingsOf(const FilesBbsLayout& layout) {
  Settings settings;
  settings.fileNameStart = static_cast<std::int32_t>(layout.nameStart);
  settings.fileNameLength = static_cast<std::int32_t>(layout.nameLength);
  settings.downloadCounterStart = static_cast<std::int32_t>(layout.counterStart);
  settings.downloadCounterLength = static_cast<std::int32_t>(layout.counterLength);
  settings.fileDescriptionStart = static_cast<std::int32_t>(layout.descriptionStart);
  settings.descriptionContinuationColumn = static_cast<std::int32_t>(layout.continuationStart);
  return settings;
}

// Where the continuation marker stands: where the import reads it, when
// the parameter file says (FDESCCONT); else in the counter's column, as
// boards write it, when the counter follows the name; or else in the first
// free column after the name and counter, before the description. A
// file's own line has its name before that column, so the import never
// takes it for a continuation line.
std::optional<std::size_t> markerColumn(const FilesBbsLayout& layout) {
  if (layout.continuationStart) return layout.continuationStart;
  if (layout.counterStart > layout.nameStart) return layout.counterStart;
  std::size_t free = layout.nameStart + layout.nameLength;
  if (layout.counterStart)
    free = std::max(free, layout.counterStart + layout.counterLength);
  if (free < layout.descriptionStart) return free;
  return std::nullopt;
}

// The column of a continuation line's text: the description's, unless the
// marker stands there or after it.
std::size_t continuationTextColumn(const FilesBbsLayout& layout) {
  std::optional<std::size_t> marker = markerColumn(layout);
  if (marker && *marker >= layout.descriptionStart) return *marker + 2;
  return layout.descriptionStart;
}

// The first column a file's own line fills: a continuation column after
// it keeps every file's line from passing for a continuation.
std::size_t firstFilledColumn(const FilesBbsLayout& layout) {
  std::size_t first = layout.nameStart;
  if (layout.counterStart) first = std::min(first, layout.counterStart);
  return first;
}

}  // namespace

std::optional<FilesBbsLayout> filesBbsLayout(const Settings& settings, std::string& why) {
  auto column = [&](const char* keyword, std::int32_t value) -> bool {
    if (value < 0 || static_cast<std::size_t>(value) > kLineRoom) {
      why = std::string(keyword) + " " + std::to_string(value) +
            " is no column of a listing line (0 to " + std::to_string(kLineRoom) + ")";
      return false;
    }
    return true;
  };
  if (!column("FILENAMESTART", settings.fileNameStart) ||
      !column("FILENAMELEN", settings.fileNameLength) ||
      !column("DLCOUNTERSTART", settings.downloadCounterStart) ||
      !column("DLCOUNTERLEN", settings.downloadCounterLength) ||
      !column("FDESCSTART", settings.fileDescriptionStart))
    return std::nullopt;
  FilesBbsLayout layout;
  layout.nameStart = static_cast<std::size_t>(settings.fileNameStart);
  layout.nameLength = static_cast<std::size_t>(settings.fileNameLength);
  layout.counterStart = static_cast<std::size_t>(settings.downloadCounterStart);
  layout.counterLength = static_cast<std::size_t>(settings.downloadCounterLength);
  layout.descriptionStart = static_cast<std::size_t>(settings.fileDescriptionStart);
  // A continuation column beyond a listing line reads no continuation.
  const std::int32_t continuation = settings.descriptionContinuationColumn;
  if (continuation > 0 && static_cast<std::size_t>(continuation) <= kLineRoom)
    layout.continuationStart = static_cast<std::size_t>(continuation);
  if (layout.nameStart == 0) {
    why = "FILENAMESTART is not set, so no line can name a file";
    return std::nullopt;
  }
  if (layout.nameLength == 0) {
    why = "FILENAMELEN is not set, so the name would run to the end of the line";
    return std::nullopt;
  }
  if (layout.counterStart && layout.counterLength < 2) {
    why = "DLCOUNTERLEN " + std::to_string(layout.counterLength) +
          " leaves no room for a bracketed count (at least 2 columns)";
    return std::nullopt;
  }
  std::vector<Field> fields = {
      {"FILENAMESTART", layout.nameStart, layout.nameStart + layout.nameLength - 1}};
  if (layout.counterStart)
    fields.push_back(
        {"DLCOUNTERSTART", layout.counterStart, layout.counterStart + layout.counterLength - 1});
  std::sort(fields.begin(), fields.end(),
            [](const Field& a, const Field& b) { return a.start < b.start; });
  if (fields.size() == 2 && fields[1].start <= fields[0].end) {
    why = "the name and counter columns overlap";
    return std::nullopt;
  }
  if (layout.descriptionStart && layout.descriptionStart <= fields.back().end) {
    why = "FDESCSTART " + std::to_string(layout.descriptionStart) +
          " is not after the name and counter columns (it runs to the end of the line)";
    return std::nullopt;
  }
  return layout;
}

std::size_t continuationColumn(const FilesBbsLayout& layout) {
  if (!layout.descriptionStart) return 0;
  return markerColumn(layout).value_or(layout.descriptionStart);
}

bool readsContinuationsBack(const FilesBbsLayout& layout, std::int64_t column) {
  return layout.descriptionStart && column > static_cast<std::int64_t>(firstFilledColumn(layout)) &&
         column <= static_cast<std::int64_t>(continuationColumn(layout));
}

std::string wrapRefusal(const FilesBbsLayout& layout, std::size_t wrapColumn,
                        std::string_view parameterFile) {
  if (!wrapColumn || !layout.descriptionStart) return "";
  FilesBbsLayout unset = layout;
  unset.continuationStart = 0;
  const std::string set = "set FDESCCONT " + std::to_string(continuationColumn(unset)) +
                          " in " + std::string(parameterFile);
  if (!layout.continuationStart)
    return "--wrap writes continuation lines, and tarvick reads them back only with FDESCCONT; " +
           set;
  if (layout.continuationStart <= firstFilledColumn(layout))
    return "--wrap writes continuation lines that tarvick would not tell from the files' own "
           "lines: FDESCCONT " + std::to_string(layout.continuationStart) +
           " is not after the first column of a file's line (" +
           std::to_string(firstFilledColumn(layout)) + "); " + set;
  return "";
}

std::string continuationPrefix(const FilesBbsLayout& layout) {
  std::string prefix;
  if (std::optional<std::size_t> marker = markerColumn(layout)) {
    padTo(prefix, *marker);
    prefix += '|';
  }
  padTo(prefix, continuationTextColumn(layout));
  return prefix;
}

std::size_t minimumWrapColumn(const FilesBbsLayout& layout) {
  return layout.descriptionStart
             ? std::max(layout.descriptionStart, continuationTextColumn(layout)) + 9
             : 0;
}

std::string counterColumns(std::int64_t downloads, std::size_t length, std::int64_t& written) {
  written = downloads;
  if (std::to_string(downloads).size() > length - 1) written = clippedCount(downloads, length);
  return counterText(written, length);
}

std::vector<std::string> descriptionPieces(std::string_view stored, std::size_t firstRoom,
                                           std::size_t room, bool marked, bool& replaced) {
  const std::string text = joinedLines(listableText(stored, replaced));
  if (room == 0) return {text};
  return wrapped(text, firstRoom, room, marked);
}

std::vector<std::string> authorsLines(std::string_view stored, bool& replaced) {
  if (stored.find('\n') == std::string_view::npos) return {};
  bool ignored = false;
  const std::string text = listableText(stored, ignored);
  if (reflowDescription(joinedLines(text)) == text) return {};
  replaced = replaced || ignored;
  std::vector<std::string> lines;
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string one = text.substr(at, end - at);
    one.erase(one.find_last_not_of(' ') + 1);
    lines.push_back(std::move(one));
    at = end + 1;
  }
  return lines;
}

std::optional<std::vector<std::string>> authorsLayout(std::string line, const std::vector<std::string>& lines,
                                                      const FilesBbsLayout& layout, std::string_view prefix,
                                                      std::int32_t column) {
  if (lines.empty() || !layout.descriptionStart || column <= 0) return std::nullopt;
  const std::size_t start = layout.descriptionStart;
  if (line.size() >= start) line.resize(start - 1);
  if (lines.front().empty()) {
    line.erase(line.find_last_not_of(' ') + 1);
  } else {
    padTo(line, start);
    line += lines.front();
  }
  std::string blank(prefix);
  blank.erase(blank.find_last_not_of(" \t") + 1);
  const bool marked = !blank.empty() && (blank.back() == '|' || blank.back() == '+');
  std::vector<std::string> out = {line};
  for (std::size_t k = 1; k < lines.size(); ++k) {
    if (!lines[k].empty())
      out.push_back(std::string(prefix) + lines[k]);
    else if (marked)
      out.push_back(blank);
  }
  // Read back as the import reads it: the same words in the same order.
  if (continuationText(out.front(), column) && out.size() > 1) return std::nullopt;
  std::string field(listingDescription(out.front(), settingsOf(layout)));
  for (std::size_t k = 1; k < out.size(); ++k) {
    std::optional<std::string_view> text = continuationText(out[k], column);
    if (!text) return std::nullopt;
    appendContinuation(field, *text);
  }
  std::string words;
  for (const std::string& one : lines) words += (words.empty() ? "" : " ") + one;
  if (reflowDescription(field) != reflowDescription(words)) return std::nullopt;
  return out;
}

FilesBbsEntry filesBbsEntry(const fsys::FileRecord& file, const FilesBbsLayout& layout,
                            std::size_t wrapColumn) {
  FilesBbsEntry entry;
  const std::string name = file.name.value_or("");
  auto notListed = [&](const std::string& why) {
    entry.problems.push_back(quoted(name) + " " + why + "; left out of the listing");
    return entry;
  };
  if (name.empty()) return notListed("has no name");
  if (name.size() > layout.nameLength)
    return notListed("is longer than the " + std::to_string(layout.nameLength) +
                     " name columns (FILENAMELEN)");
  if (name.size() > kMaxFileNameLength)
    return notListed("is longer than the " + std::to_string(kMaxFileNameLength) +
                     " characters a filebase name holds");
  if (name.back() == ' ') return notListed("ends in a blank, which the import drops");
  if (name.find('\n') != std::string::npos ||
      std::any_of(name.begin(), name.end(), unlistable))
    return notListed("holds a line feed, carriage return, Ctrl-Z or NUL");

  // Fields in column order; the description is last, it runs to the end.
  struct Placed {
    std::size_t start;
    std::string text;
  };
  std::vector<Placed> placed = {{layout.nameStart, name}};
  const std::int64_t downloads = file.downloads.value_or(0);
  bool clipped = false;
  if (layout.counterStart) {
    std::int64_t written = downloads;
    std::string counter = counterColumns(downloads, layout.counterLength, written);
    if (written != downloads) {
      clipped = true;
      entry.problems.push_back(quoted(name) + ": download count " + std::to_string(downloads) +
                               " does not fit the " + std::to_string(layout.counterLength) +
                               " counter columns (DLCOUNTERLEN); written as " +
                               std::to_string(written));
    }
    placed.push_back({layout.counterStart, counter});
  }
  std::sort(placed.begin(), placed.end(),
            [](const Placed& a, const Placed& b) { return a.start < b.start; });
  std::string line;
  for (const Placed& p : placed) {
    padTo(line, p.start);
    line += p.text;
  }

  std::vector<std::string> continuation;
  // An author's lines stay lines where the import reads continuation
  // lines; --wrap lays every description out anew.
  bool authors = false;
  if (layout.descriptionStart && file.description && !wrapColumn && layout.continuationStart &&
      readsContinuationsBack(layout, static_cast<std::int64_t>(layout.continuationStart))) {
    bool replaced = false;
    const std::vector<std::string> own = authorsLines(*file.description, replaced);
    if (std::optional<std::vector<std::string>> lines =
            own.empty() ? std::nullopt
                        : authorsLayout(line, own, layout, continuationPrefix(layout),
                                        static_cast<std::int32_t>(layout.continuationStart))) {
      if (replaced)
        entry.problems.push_back(quoted(name) +
                                 ": the description holds a carriage return, Ctrl-Z or NUL, "
                                 "which a listing cannot carry; written as a blank");
      line = lines->front();
      continuation.assign(lines->begin() + 1, lines->end());
      authors = true;
    }
  }
  if (!authors && layout.descriptionStart && file.description && !file.description->empty()) {
    bool replaced = false;
    const std::size_t textColumn = continuationTextColumn(layout);
    std::vector<std::string> pieces = descriptionPieces(
        *file.description, wrapColumn + 1 - std::min(wrapColumn, layout.descriptionStart),
        wrapColumn ? wrapColumn + 1 - std::min(wrapColumn, textColumn) : 0,
        markerColumn(layout).has_value(), replaced);
    if (replaced)
      entry.problems.push_back(quoted(name) +
                               ": the description holds a carriage return, Ctrl-Z or NUL, "
                               "which a listing cannot carry; written as a blank");
    if (!pieces.empty() && !pieces.front().empty()) {
      padTo(line, layout.descriptionStart);
      line += pieces.front();
      if (pieces.front().size() > kMaxDescriptionFieldLength ||
          line.size() > kLineRoom)
        entry.problems.push_back(quoted(name) +
                                 ": the description is longer than a listing line holds; "
                                 "the import will cut it");
      const std::string prefix = continuationPrefix(layout);
      for (std::size_t k = 1; k < pieces.size(); ++k) continuation.push_back(prefix + pieces[k]);
    }
  }

  // Read back with the import's own field cutting: what it would register.
  const Settings settings = settingsOf(layout);
  if (listingFileName(line, settings) != name)
    return notListed("would not read back as the same name");
  if (layout.continuationStart &&
      continuationText(line, static_cast<std::int32_t>(layout.continuationStart)))
    entry.problems.push_back(quoted(name) + ": its line has only blanks before FDESCCONT " +
                             std::to_string(layout.continuationStart) +
                             ", so the import may take it for a continuation line");
  if (layout.counterStart && !clipped &&
      listingDownloadCount(line, settings) != downloads)
    entry.problems.push_back(quoted(name) + ": download count " + std::to_string(downloads) +
                             " would not read back as it is");
  entry.lines = line + '\n';
  for (const std::string& more : continuation) entry.lines += more + '\n';
  entry.listed = true;
  return entry;
}

std::string filesBbsHeader(std::int64_t area, std::string_view name, std::int64_t files,
                           std::int64_t bytes) {
  const std::string rule(kHeaderWidth, '=');
  std::string title = " Area " + std::to_string(area);
  if (!name.empty()) title += "  " + std::string(name);
  title += "  -  " + std::to_string(files) + (files == 1 ? " file, " : " files, ") +
           std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  return rule + '\n' + title + '\n' + rule + '\n';
}

}  // namespace tarvick::fsys_tool
