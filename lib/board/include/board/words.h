// Splitting a configuration line into words.
#pragma once

#include <string_view>

namespace tarvick {

// The next word of `rest`, which then holds what follows it. Words are
// separated by runs of blanks only; a tab belongs to its word, as the board's
// own tools wrote these files, so a name or a path never holds a blank but
// may hold a tab. Empty when only blanks are left.
inline std::string_view nextWord(std::string_view& rest) {
  std::size_t start = rest.find_first_not_of(' ');
  if (start == std::string_view::npos) {
    rest = {};
    return {};
  }
  rest.remove_prefix(start);
  std::string_view word = rest.substr(0, rest.find(' '));
  rest.remove_prefix(word.size());
  return word;
}

// Whether two words are equal but for ASCII case: for the values and names
// that a sysop may write in either case, unlike the keywords.
inline bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

}  // namespace tarvick
