/*
 * Turns text with terminal escape sequences into coloured runs, bare text or a column count.
 * drawArt walks the text once, using controlSequenceLength to step over each sequence: those
 * ending in m change the Pen, those ending in C add blanks, and put collects the bytes into runs.
 * plainArt joins the bytes of those runs, while shownWidth makes its own walk and builds no text.
 */
#include "text/ansi_art.h"

#include <algorithm>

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
    // Held inside the loop so that a long row of digits cannot overflow: "99999" gives 1023.
    // Parameters such as "1;2" give 0 above, and the cursor does not move.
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
  // A byte that cannot end a sequence is left out of it: in ESC [ 3 and a line feed the length is
  // 3, and the line feed is drawn as text.
  if (i < text.size() && text[i] >= 0x40 && text[i] <= 0x7E) ++i;
  return i - at;
}

bool holdsControlSequences(std::string_view text) {
  for (std::size_t i = text.find(kEscape); i != std::string_view::npos; i = text.find(kEscape, i + 1))
    if (controlSequenceLength(text, i) > 0) return true;
  return false;
}

namespace {

struct Pen {
  int foreground = 7;  // 0-7; bright adds 8
  int background = 0;
  bool bright = false;
  bool reverse = false;

  // Reverse swaps the colours only when they are shown, so code 27 gets the set ones back: 31;44;7
  // shows 4 on 1, then 27 shows 1 on 4.
  int shownForeground() const {
    const int fg = foreground + (bright ? 8 : 0);
    return reverse ? background : fg;
  }
  int shownBackground() const { return reverse ? foreground + (bright ? 8 : 0) : background; }

  void apply(std::string_view parameters) {
    std::size_t start = 0;
    // Runs once even for empty parameters, whose n of 0 is a reset; an empty field between
    // semicolons resets likewise. A field with a non-digit is skipped and the rest still apply.
    for (;;) {
      const std::size_t end = std::min(parameters.find(';', start), parameters.size());
      int n = 0;
      bool number = true;
      for (char c : parameters.substr(start, end - start)) {
        if (c < '0' || c > '9') {
          number = false;
          break;
        }
        // The cap prevents overflow, and 1000 matches no code in set.
        n = std::min(n * 10 + (c - '0'), 1000);
      }
      if (number) set(n);
      if (end >= parameters.size()) break;
      start = end + 1;
    }
  }

  void set(int n) {
    if (n == 0) *this = Pen{};
    else if (n == 1) bright = true;
    else if (n == 22) bright = false;
    else if (n == 7) reverse = true;
    else if (n == 27) reverse = false;
    else if (n >= 30 && n <= 37) foreground = n - 30;
    else if (n == 39) foreground = 7;
    else if (n >= 40 && n <= 47) background = n - 40;
    else if (n == 49) background = 0;
    else if (n >= 90 && n <= 97) {
      foreground = n - 90;
      bright = true;
    } else if (n >= 100 && n <= 107) {
      background = n - 100 + 8;
    }
  }
};

void put(std::vector<ArtRun>& runs, const Pen& pen, std::string_view bytes) {
  if (bytes.empty()) return;
  const int fg = pen.shownForeground();
  const int bg = pen.shownBackground();
  // Compares the colours shown, not the codes that set them, so a reset followed by the same
  // colour continues the run.
  if (runs.empty() || runs.back().foreground != fg || runs.back().background != bg)
    runs.push_back({std::string(), fg, bg});
  runs.back().bytes += bytes;
}

}  // namespace

std::vector<ArtRun> drawArt(std::string_view text) {
  std::vector<ArtRun> runs;
  Pen pen;
  std::size_t column = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = controlSequenceLength(text, i);
    if (n > 0) {
      const char final = text[i + n - 1];
      // For a bare ESC [ at the end n is 2 and n - 3 wraps round; substr cuts that to the text
      // left, and final is then '[', so the parameters go unused.
      const std::string_view parameters = text.substr(i + 2, n - 3);
      if (final == 'm') pen.apply(parameters);
      if (final == 'C') {
        // Ordinary bytes can take column past the limit, hence the inner min before subtracting:
        // column 1020 leaves room for 3 blanks, column 1500 for none.
        const std::size_t blanks = std::min(forwardCount(parameters), kMostColumns - std::min(column, kMostColumns));
        put(runs, pen, std::string(blanks, ' '));
        column += blanks;
      }
      i += n;
      continue;
    }
    if (text[i] == kEscape) {
      // ESC and the byte after it: a sequence of two, which no page shows.
      i += i + 1 < text.size() && text[i + 1] >= 0x20 && text[i + 1] <= 0x7E ? std::size_t{2} : std::size_t{1};
      continue;
    }
    column = text[i] == '\n' ? 0 : column + 1;
    put(runs, pen, text.substr(i, 1));
    ++i;
  }
  return runs;
}

std::string plainArt(std::string_view text) {
  std::string out;
  for (const ArtRun& run : drawArt(text)) out += run.bytes;
  return out;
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
