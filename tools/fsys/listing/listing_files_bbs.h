// A FILES.BBS written back from the filebase, in the columns that the
// parameter file gives tarvick, so that an import of the written listing
// registers the same files with the same names, download counts and
// descriptions. The stored bytes are written as they are: a listing is
// CP437 on the board, and a round trip must not change a byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/settings.h"
#include "fsys/records.h"

namespace tarvick::fsys_tool {

// 1-based columns and widths of the fields a listing line carries.
struct FilesBbsLayout {
  std::size_t nameStart = 0;
  std::size_t nameLength = 0;
  std::size_t counterStart = 0;  // 0: the listing has no counter column
  std::size_t counterLength = 0;
  std::size_t descriptionStart = 0;  // 0: the listing has no description column
  // FDESCCONT: the column from which the import reads a continuation
  // line's text; 0: it reads none.
  std::size_t continuationStart = 0;
};

// The layout of the parameter file's columns, or nullopt (and `why`, for
// people) when they cannot hold a listing that reads back: no name column
// or one without a width (it would run to the end of the line), fields that
// overlap, a description column before another field (it runs to the end
// of the line), a counter narrower than 2 columns, a column beyond a
// listing line.
std::optional<FilesBbsLayout> filesBbsLayout(const Settings& settings, std::string& why);

struct FilesBbsEntry {
  std::string lines;  // the file's line and its continuation lines, each ending in LF
  // Why the listing does not carry the record exactly; empty when tarvick
  // reads it back as stored.
  std::vector<std::string> problems;
  bool listed = false;  // false: no line could name the file; `lines` is empty
};

// The file's entry. Without `wrapColumn` (0) the description stands on the
// file's own line, its stored lines joined by single blanks (tarvick breaks
// them again at the same places when the description is one it stored).
// With it, that text is broken at blanks so that no line passes
// `wrapColumn` (a word longer than the room stays whole), the rest going
// onto continuation lines: blank name columns, a "|" in the column
// continuationColumn() gives (FDESCCONT, where the layout has it), the
// text from the description column (or after the marker, when that stands
// at or past it). A word that begins with a tab (or, without a marker
// column, with "|" or "+") is not put first on a continuation line: the
// import would drop it.
FilesBbsEntry filesBbsEntry(const fsys::FileRecord& file, const FilesBbsLayout& layout,
                            std::size_t wrapColumn = 0);

// The column from which the continuation lines of a wrapped listing carry
// their text, and so the FDESCCONT that reads them back: FDESCCONT itself
// when the layout has it; else the counter's column when the counter
// follows the name, else the first free column after the name and
// counter, else (no room for a marker) the description column. 0 without
// a description column.
std::size_t continuationColumn(const FilesBbsLayout& layout);

// Why the continuation lines of --wrap `wrapColumn` would not read back
// (no FDESCCONT, or one at which a file's own line passes for a
// continuation), with the FDESCCONT to set; empty when they would.
// `parameterFile` names the file to set it in.
std::string wrapRefusal(const FilesBbsLayout& layout, std::size_t wrapColumn,
                        std::string_view parameterFile);

// The continuation line of a wrapped entry up to its text: blanks, the
// marker, blanks.
std::string continuationPrefix(const FilesBbsLayout& layout);

// The counter columns for `downloads`: "[ 42]" right-aligned in them, or
// "[12345" when the closing bracket leaves no room. A count too wide for
// the columns is written as the widest that fits, `written` says which.
std::string counterColumns(std::int64_t downloads, std::size_t length, std::int64_t& written);

// A stored description in pieces for the lines of an entry: the stored
// lines joined, the bytes a listing cannot carry made blanks (`replaced`
// says so), broken at blanks into a first piece of at most `firstRoom`
// characters and further ones of at most `room` (0: all on one line). A
// word longer than the room stays whole, and a word that cannot begin a
// continuation line (a tab first, or, without a marker, a "|" or "+")
// stays after the word before it.
std::vector<std::string> descriptionPieces(std::string_view stored, std::size_t firstRoom,
                                           std::size_t room, bool marked, bool& replaced);

// The lines of a stored description that its author laid out (a
// FILE_ID.DIZ that fsys diz took): more than one line, and not the breaks
// the import gives a text itself. Each has the bytes a listing cannot
// carry made blanks (`replaced` says so) and its trailing blanks dropped.
// Empty for any other description, which goes on the file's line.
std::vector<std::string> authorsLines(std::string_view stored, bool& replaced);

// An entry's lines for an author's `lines` (authorsLines()): the first on
// the file's line (`line`, cut to the description column), each further
// one a continuation line behind `prefix`, its own leading blanks kept; a
// blank one is the prefix up to its marker, or is left out where the
// prefix has none (a blank line would end the run). Nothing when the
// import would not read the same words back with FDESCCONT `column`.
std::optional<std::vector<std::string>> authorsLayout(std::string line, const std::vector<std::string>& lines,
                                                      const FilesBbsLayout& layout, std::string_view prefix,
                                                      std::int32_t column);

// Whether FDESCCONT `column` reads a wrapped listing back: one after the
// first column a file's line fills, up to continuationColumn(). Before it
// every file's line would pass for a continuation; after it the marker
// stands where the rule wants blanks.
bool readsContinuationsBack(const FilesBbsLayout& layout, std::int64_t column);

// The narrowest --wrap column that leaves room for a description, on the
// file's line and on a continuation line.
std::size_t minimumWrapColumn(const FilesBbsLayout& layout);

// The header block at the top of an area's listing, in the board's usual
// style: a rule, the area's number, name, files and bytes, a rule. Its
// lines name no file (the rule is a run of "=", the title starts with a
// blank), so that an import passes over them.
std::string filesBbsHeader(std::int64_t area, std::string_view name, std::int64_t files,
                           std::int64_t bytes);

}  // namespace tarvick::fsys_tool
