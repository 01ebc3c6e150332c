/*
 * Decides by name alone, without reading the disk: the name is lowercased once, then split into a
 * kept file's name and a remainder that must be a copy's suffix.
 */
#include "board_files.h"

#include <algorithm>
#include <string>

#include "board/name_match.h"

namespace tarvick::fsys_tool {
namespace {

bool allDigits(std::string_view text) {
  // all_of is true for empty text, so without the first test ".bak." with no number would pass.
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// What an editor or fsys leaves after a kept file's name.
bool isCopySuffix(std::string_view suffix) {
  if (suffix.empty() || suffix == "~" || suffix == ".bak") return true;
  if (suffix.substr(0, 5) == ".bak." && allDigits(suffix.substr(5))) return true;
  // ".~12~" has 5 characters, so 2 are tested, "12"; the length test keeps size - 3 from wrapping
  // on ".~".
  return suffix.size() > 3 && suffix.substr(0, 2) == ".~" && suffix.back() == '~' &&
         allDigits(suffix.substr(2, suffix.size() - 3));
}

}  // namespace

bool isBoardFile(std::string_view name) {
  const std::string lower = asciiLowerCopy(name);
  // Matched whole, so "files.bak.1" is not a board file.
  if (lower == "files.bak") return true;
  for (std::string_view kept : {std::string_view("files.bbs"), std::string_view("descript.ion")})
    if (lower.size() >= kept.size() && std::string_view(lower).substr(0, kept.size()) == kept &&
        isCopySuffix(std::string_view(lower).substr(kept.size())))
      return true;
  return false;
}

}  // namespace tarvick::fsys_tool
