/*
 * Recognises listing lines that carry on the description of the file above and joins their text to
 * it. ContinuationRuns asks continuationText about each line only while a run is open, and the
 * first line that is no continuation closes it.
 */
#include "board/continuation_lines.h"

#include "board/listing_fields.h"

namespace tarvick {
namespace {

bool blankOrTab(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::optional<std::string_view> continuationText(std::string_view line, std::int32_t column) {
  if (column <= 0) return std::nullopt;
  std::size_t textColumn = static_cast<std::size_t>(column) - 1;
  if (line.size() <= textColumn) return std::nullopt;
  for (std::size_t i = 0; i < textColumn; ++i)
    if (!blankOrTab(line[i])) return std::nullopt;
  std::size_t start = line.find_first_not_of(" \t", textColumn);
  if (start == std::string_view::npos) return std::nullopt;
  std::string_view text = line.substr(start);
  // Only one marker is dropped, so "| | more" gives "| more"; a marker alone gives empty text,
  // which still continues the run, unlike nullopt.
  if (text.front() == '|' || text.front() == '+') {
    std::size_t after = text.find_first_not_of(" \t", 1);
    text = after == std::string_view::npos ? std::string_view() : text.substr(after);
  }
  return text;
}

void appendContinuation(std::string& field, std::string_view text) {
  if (text.empty()) return;
  if (field.size() + 1 + text.size() <= kMaxDescriptionFieldLength) {
    field.push_back(' ');
    field.append(text);
    return;
  }
  if (field.size() + 1 >= kMaxDescriptionFieldLength) return;
  // The check above keeps this subtraction from wrapping. The text is longer than room, so
  // text[room] exists: with room 8, "four five" is cut back to "four".
  std::size_t room = kMaxDescriptionFieldLength - field.size() - 1;
  // The word that stands across the limit goes, and the blanks before it.
  std::size_t cut = room;
  while (cut > 0 && text[cut] != ' ') --cut;
  while (cut > 0 && text[cut - 1] == ' ') --cut;
  if (cut == 0) return;
  field.push_back(' ');
  field.append(text.substr(0, cut));
}

std::optional<std::string_view> ContinuationRuns::continues(std::string_view line) {
  if (!open_) return std::nullopt;
  std::optional<std::string_view> text = continuationText(line, column_);
  if (!text) open_ = false;
  return text;
}

}  // namespace tarvick
