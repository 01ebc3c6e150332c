// An area as a listing shows it: its number, its name from the area file,
// and the files and bytes of it that the listing holds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/code_page.h"

namespace tarvick::fsys_tool {

struct ListedArea {
  std::int64_t number = 0;
  std::string name;  // the area file's bytes; empty when no name is known
  std::int64_t files = 0;
  std::int64_t bytes = 0;
  // What the stored bytes of its name and its files stand for.
  const CodePage* codePage = &CodePage::standard();
};

struct ListingTotals {
  std::int64_t areas = 0;
  std::int64_t files = 0;
  std::int64_t bytes = 0;

  void add(const ListedArea& area) {
    ++areas;
    files += area.files;
    bytes += area.bytes;
  }
};

// A description as the lists show it: without the blank that tarvick puts
// at the start of each line it breaks, and without line feeds at its end.
inline std::string shownDescription(std::string text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == '\n' && i + 1 < text.size() && text[i + 1] == ' ') ++i;
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Whether the lines of a description are its author's (a FILE_ID.DIZ, art
// drawn with blanks) rather than those of tarvick's reflow, which begins
// every line it breaks with exactly one blank and a word (an empty line
// where a long word needed two breaks). Laid-out lines keep every blank.
inline bool laidOutByAuthor(std::string_view text) {
  while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  for (std::size_t i = text.find('\n'); i != std::string_view::npos; i = text.find('\n', i + 1)) {
    if (text[i + 1] == '\n') continue;
    if (text[i + 1] != ' ' || i + 2 >= text.size() || text[i + 2] == ' ' || text[i + 2] == '\n') return true;
  }
  return false;
}

// A description as the pages show it: a reflowed one as shownDescription()
// gives it, a laid-out one with every blank it has.
inline std::string pageDescription(std::string text) {
  if (!laidOutByAuthor(text)) return shownDescription(std::move(text));
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

inline std::string countText(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace tarvick::fsys_tool
