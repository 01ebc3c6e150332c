#include "text/ansi_art.h"

namespace tarvick::fsys_tool {
namespace {

constexpr char kEscape = '\x1B';
constexpr std::size_t kMostColumns = 1023;

// A cursor-forward's count: digits alone, empty or 0 for one. A count past
// what any description holds is held there.
std::size_t forwardCount(std::string_view parameters) {
  std::size_t n = 0;
  for (char c : parameters) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + static_cast<std::size_t>(c - '0');
    if (n > kMostColumns) n = kMostColumns;
  }
  return n == 0 ? 1 : n;
}

}  // namespace

std::size_t controlSequenceLength(std::string_view text, std::size_t at) {
  if (at + 1 >= text.size() || text[at] != kEscape || text[at + 1] != '[') return 0;
  std::size_t i = at + 2;
  while (i < text.size() && text[i] >= 0x30 && text[i] <= 0x3F) ++i;
  while (i < text.size() && text[i] >= 0x20 && text[i] <= 0x2F) ++i;
  if (i < text.size() && text[i] >= 0x40 && text[i] <= 0x7E) ++i;
  return i - at;
}

std::size_t shownWidth(std::string_view line) {
  std::size_t width = 0;
  for (std::size_t i = 0; i < line.size();) {
    const std::size_t n = controlSequenceLength(line, i);
    if (n == 0) {
      ++width;
      ++i;
      continue;
    }
    if (line[i + n - 1] == 'C') width += forwardCount(line.substr(i + 2, n - 3));
    i += n;
  }
  return width;
}

}  // namespace tarvick::fsys_tool
