// Continuation lines: the lines below a file's line in FILES.BBS that carry
// the rest of its description, blank in the name columns and often with a
// '|' or '+' before the text.
//
// They matter to the description pass alone, and only when the parameter
// file sets FDESCCONT. The registration pass reads every line as a file's
// line whatever the setting, so the files registered, and the filebase
// calls that register them, never depend on it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvick {

// The text that `line` adds as a continuation line for continuation column
// `column` (1-based; 0 or less: there are no continuation lines). A line
// is one when every character before the column is a blank or a tab and it
// has some other character from the column on. Its text begins at that
// character; a '|' or '+' there is a marker and is dropped with the blanks
// and tabs after it.
std::optional<std::string_view> continuationText(std::string_view line, std::int32_t column);

// Joins a continuation's text to a description field after one blank
// (the reflow makes every run of blanks one). The field stays within its
// 3999 characters: a text that does not fit is cut after its last whole
// word that does.
void appendContinuation(std::string& field, std::string_view text);

// Follows one listing line by line: which lines continue the file of the
// line above them. A run of continuations belongs to the nearest line
// above whose file the filebase has; any other line (a header, a blank
// line, the line of a file that is not there) ends the run, and a
// continuation line under such a line continues nothing. The description
// pass and fsys check both follow a listing with it, so that the check
// reports what an import does.
class ContinuationRuns {
 public:
  explicit ContinuationRuns(std::int32_t column) : column_(column) {}

  // The continuation text of the next line when it continues the file
  // found last; nullopt when the line is to be looked up as a file's line,
  // after which the caller says with lookedUp() whether its file is there.
  std::optional<std::string_view> continues(std::string_view line);
  void lookedUp(bool found) { open_ = found && column_ > 0; }

 private:
  std::int32_t column_;
  bool open_ = false;
};

}  // namespace tarvick
