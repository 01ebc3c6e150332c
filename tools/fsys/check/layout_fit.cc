#include "check/layout_fit.h"

#include <algorithm>
#include <deque>
#include <map>

#include "board/continuation_lines.h"
#include "board/decimal.h"
#include "board/directory_search.h"
#include "board/listing_fields.h"
#include "board/text_reader.h"
#include "check/board_check.h"

namespace tarvick::fsys_tool {
namespace {

// Columns are counted up to the longest line the listing reader gives;
// one column past them stands for "to the end of any line" (a length of 0).
constexpr std::size_t kBeyond = kListingLineCapacity + 1;
constexpr std::size_t kColumns = kBeyond + 1;
// A counter in brackets is no wider than this, brackets included.
constexpr std::size_t kMaxCounterWidth = 12;
constexpr std::size_t kExamplesPerMisfit = 3;
// The conventional name field: 8.3 names in 12 columns.
constexpr std::size_t kConventionalNameLength = 12;

std::uint16_t low16(std::int32_t value) { return static_cast<std::uint16_t>(value); }

std::size_t clampColumn(std::size_t column) { return std::min(column, kBeyond); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

char closingBracket(char c) {
  switch (c) {
    case '[': return ']';
    case '(': return ')';
    case '<': return '>';
    case '{': return '}';
    default: return '\0';
  }
}

// A size, a date or a time written before the description ("12345",
// "01-02-95", "340k"): a field of the listing that is no description.
bool numberLike(std::string_view word) {
  if (!word.empty() && std::string_view("kKmMbB").find(word.back()) != std::string_view::npos)
    word.remove_suffix(1);
  if (word.empty() || !isDigit(word.front())) return false;
  return std::all_of(word.begin(), word.end(), [](char c) {
    return isDigit(c) || std::string_view("-/.:,").find(c) != std::string_view::npos;
  });
}

// Where the fields of one line stand, read by its words rather than by
// any columns. Columns count from 1.
struct LineShape {
  bool blank = true;  // nothing but blanks
  std::size_t start = 0;  // the first word's column
  std::string_view word;  // up to the first blank or tab
  std::size_t lastNameColumn = 0;
  std::size_t next = 0;  // the first column after the word that is no blank; 0: none
  bool counter = false;  // a number in brackets next, or blanks: "[ 42]", "[   ]"
  std::size_t counterOpen = 0, counterClose = 0, counterLastDigit = 0;
  std::int32_t count = 0;
  // The first column after the name and the counter, and the column of the
  // description's first word that is no number (0: none).
  std::size_t fieldsEnd = 0;
  std::size_t descriptionStart = 0;
  // The column of a dash that stands between the name and the description
  // ("autoexec.bat - start the system"); 0: none. A description read from
  // it or before it starts with the dash.
  std::size_t separator = 0;
};

// A dash between the fields, "-" or "--": a separator, no word of the
// description.
bool separatorLike(std::string_view word) {
  return !word.empty() && word.size() <= 2 && word.find_first_not_of('-') == std::string_view::npos;
}

// `counter` is the parameter file's layout, whose counter field tells one
// more shape of a counter: the one fsys listing writes for a count wider
// than the brackets, the opening bracket and digits to the field's end.
LineShape shapeOf(std::string_view line, const Layout& counter) {
  LineShape s;
  std::size_t i = line.find_first_not_of(' ');
  if (i == std::string_view::npos) return s;
  s.blank = false;
  std::size_t j = std::min(line.find_first_of(" \t", i), line.size());
  s.start = i + 1;
  s.word = line.substr(i, j - i);
  s.lastNameColumn = j;
  s.fieldsEnd = j + 1;
  std::size_t k = line.find_first_not_of(' ', j);
  if (k == std::string_view::npos) return s;
  s.next = k + 1;
  if (char close = closingBracket(line[k])) {
    std::size_t m = k + 1;
    std::size_t lastDigit = 0;
    while (m < line.size() && m < k + kMaxCounterWidth && (isDigit(line[m]) || line[m] == ' ')) {
      if (isDigit(line[m])) lastDigit = m + 1;
      ++m;
    }
    // A counter left blank, "[   ]", is a counter too: the import reads 0.
    if ((lastDigit || m > k + 1) && m < line.size() && line[m] == close) {
      s.counter = true;
      s.counterOpen = k + 1;
      s.counterClose = m + 1;
      s.counterLastDigit = lastDigit ? lastDigit : s.counterOpen;
      s.count = decimalValue(line.substr(k + 1, m - k - 1));
      s.fieldsEnd = m + 2;
    } else if (const std::size_t length = low16(counter.downloadCounterLength);
               k + 1 == low16(counter.downloadCounterStart) && length > 2 && k + length <= line.size() &&
               (k + length == line.size() || line[k + length] == ' ') &&
               std::all_of(line.begin() + static_cast<std::ptrdiff_t>(k + 1),
                           line.begin() + static_cast<std::ptrdiff_t>(k + length), isDigit)) {
      s.counter = true;
      s.counterOpen = k + 1;
      s.counterClose = s.counterLastDigit = k + length;
      s.count = decimalValue(line.substr(k + 1, length - 1));
      s.fieldsEnd = k + length + 1;
    }
  }
  for (std::size_t p = s.fieldsEnd - 1; p < line.size();) {
    if (line[p] == ' ') {
      ++p;
      continue;
    }
    std::size_t end = std::min(line.find(' ', p), line.size());
    const std::string_view word = line.substr(p, end - p);
    if (!s.separator && end < line.size() && separatorLike(word)) {
      s.separator = p + 1;
      p = end;
      continue;
    }
    if (!numberLike(word)) {
      s.descriptionStart = p + 1;
      break;
    }
    p = end;
  }
  return s;
}

// Whether a description read from `column` on is the line's whole
// description: it starts in a blank or at a word, after the name and the
// counter, not after the first word of the description itself.
bool descriptionWhole(std::string_view line, const LineShape& s, std::size_t column) {
  if (column == 0) return s.descriptionStart == 0;
  if (column < s.fieldsEnd) return false;
  if (column > line.size()) return s.descriptionStart == 0;
  if (s.descriptionStart && column > s.descriptionStart) return false;
  if (s.separator && column <= s.separator) return false;
  return line[column - 1] == ' ' || column == s.fieldsEnd || line[column - 2] == ' ';
}

// The name field's last column under a layout; kBeyond for a length of 0.
std::size_t nameEnd(const Layout& layout) {
  std::uint16_t length = low16(layout.fileNameLength);
  if (length == 0) return kBeyond;
  return clampColumn(std::size_t{low16(layout.fileNameStart)} + length - 1);
}

// Whether a word can be a listed file's name at all (see looksLikeFileName):
// no pattern, and short enough for the filebase.
bool candidateName(std::string_view word) {
  return word.size() <= kMaxFileNameLength && word.find_first_of("*?") == std::string_view::npos &&
         looksLikeFileName(word);
}

bool sameWords(std::string_view a, std::string_view b) {
  auto nextOf = [](std::string_view& rest) {
    std::size_t start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) {
      rest = {};
      return std::string_view();
    }
    rest.remove_prefix(start);
    std::string_view word = rest.substr(0, rest.find(' '));
    rest.remove_prefix(word.size());
    return word;
  };
  for (;;) {
    std::string_view x = nextOf(a), y = nextOf(b);
    if (x != y) return false;
    if (x.empty()) return true;
  }
}

// The start of a text for an example, its runs of blanks made one as the
// reflow makes them.
std::string shortened(std::string_view text) {
  constexpr std::size_t kShown = 24;
  std::string out;
  std::size_t i = 0;
  for (; i < text.size() && out.size() < kShown; ++i)
    if (text[i] != ' ' || (i > 0 && text[i - 1] != ' ')) out.push_back(text[i]);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  bool more = text.find_first_not_of(' ', i) != std::string_view::npos;
  return more ? out + "..." : out;
}

// The directory search of one line's names: both layouts and the first
// word mostly cut the same name, which is then looked up once.
class LineLookups {
 public:
  explicit LineLookups(DirectorySearch& search) : search_(search) {}
  void nextLine() { used_ = 0; }
  bool onDisk(std::string_view name) {
    for (std::size_t i = 0; i < used_; ++i)
      if (names_[i] == name) return found_[i];
    bool found = search_.find(name).has_value();
    if (used_ < names_.size()) {
      names_[used_].assign(name);
      found_[used_++] = found;
    }
    return found;
  }

 private:
  DirectorySearch& search_;
  std::array<std::string, 3> names_;
  std::array<bool, 3> found_{};
  std::size_t used_ = 0;
};

// One reading of a listing as the import does it under one layout: which
// lines it registers, with what name and count, and, once the lines after
// it show where it ends, each registered line's description.
class ImportReading {
 public:
  struct Entry {
    std::size_t line = 0;
    std::string name;
    std::int32_t count = 0;
    std::string description;
  };

  ImportReading(const Settings& settings, const std::string& downloadPath)
      : settings_(settings), downloadPath_(downloadPath),
        runs_(settings.descriptionContinuationColumn) {}

  // Reads one line; the entry of the line when it registers one (its
  // description may still grow with the lines that follow).
  const Entry* read(std::string_view line, std::size_t number, LineLookups& lookups) {
    std::string name = listingFileName(line, settings_);
    bool registered = searchPathFits(downloadPath_, name.size()) && lookups.onDisk(name);
    registeredCount_ += registered;
    if (std::optional<std::string_view> text = runs_.continues(line)) {
      if (open_) appendContinuation(open_->description, *text);
      // The registration pass reads the line as a file's line all the same;
      // the description pass gives it nothing, so it is done at once.
      if (!registered) return nullptr;
      done_.push_back({number, std::move(name), listingDownloadCount(line, settings_), {}});
      return &done_.back();
    }
    closeOpen();
    runs_.lookedUp(registered);
    if (!registered) return nullptr;
    open_ = Entry{number, std::move(name), listingDownloadCount(line, settings_),
                  std::string(listingDescription(line, settings_))};
    return &*open_;
  }
  void end() { closeOpen(); }

  // The entries whose descriptions are complete, for the caller to take:
  // at most the open entry and the lines of the one line read last.
  std::deque<Entry>& done() { return done_; }
  std::size_t registered() const { return registeredCount_; }

 private:
  void closeOpen() {
    if (open_) done_.push_back(std::move(*open_));
    open_.reset();
  }

  Settings settings_;
  const std::string& downloadPath_;
  ContinuationRuns runs_;
  std::optional<Entry> open_;
  std::deque<Entry> done_;
  std::size_t registeredCount_ = 0;
};

}  // namespace

Layout Layout::of(const Settings& settings) {
  return {settings.fileNameStart,        settings.fileNameLength,
          settings.downloadCounterStart, settings.downloadCounterLength,
          settings.fileDescriptionStart, settings.descriptionContinuationColumn};
}

Settings Layout::appliedTo(Settings settings) const {
  settings.fileNameStart = fileNameStart;
  settings.fileNameLength = fileNameLength;
  settings.downloadCounterStart = downloadCounterStart;
  settings.downloadCounterLength = downloadCounterLength;
  settings.fileDescriptionStart = fileDescriptionStart;
  settings.descriptionContinuationColumn = descriptionContinuationColumn;
  return settings;
}

std::int32_t layoutValue(const Layout& layout, std::size_t keyword) {
  const std::int32_t values[] = {layout.fileNameStart,         layout.fileNameLength,
                                 layout.downloadCounterStart,  layout.downloadCounterLength,
                                 layout.fileDescriptionStart,  layout.descriptionContinuationColumn};
  return values[keyword];
}

bool LayoutRanges::holds(const Layout& layout) const {
  if (layout.fileNameStart != nameStart) return false;
  auto end = static_cast<std::int32_t>(nameEnd(layout));
  if (end < nameEndLow || end > nameEndHigh) return false;
  if (layout.downloadCounterStart != counterStart) return false;
  std::uint16_t length = low16(layout.downloadCounterLength);
  if (counterStart && length > 1 && length < static_cast<std::uint32_t>(counterLengthLow)) return false;
  if (layout.fileDescriptionStart < descriptionLow || layout.fileDescriptionStart > descriptionHigh)
    return false;
  if (continuationHigh == 0) return true;
  return layout.descriptionContinuationColumn >= continuationLow &&
         layout.descriptionContinuationColumn <= continuationHigh;
}

std::optional<std::string> wholeNameOfCut(std::string_view line, const Settings& settings) {
  std::uint16_t start = low16(settings.fileNameStart);
  std::uint16_t length = low16(settings.fileNameLength);
  if (start == 0 || length == 0 || start > line.size()) return std::nullopt;
  std::size_t from = start - 1u;
  if (line[from] == ' ') return std::nullopt;
  std::size_t end = std::min(line.find_first_of(" \t", from), line.size());
  if (end - from <= length) return std::nullopt;
  return std::string(line.substr(from, end - from));
}

// The column histograms of one listing's entries.
struct LayoutFit::Histograms {
  Histograms()
      : nameStart(kColumns), nameEndChange(kColumns + 1), counterStart(kColumns),
        counterWidth(kColumns), counterDigits(kColumns), descriptionWhole(kColumns),
        descriptionTailChange(kColumns + 1), descriptionStart(kColumns) {}

  // Entries whose name starts in each column.
  std::vector<std::uint32_t> nameStart;
  // Where the name field may end and still read the name whole, as changes
  // of a running count: +1 at the name's last column, -1 where the next
  // field begins.
  std::vector<std::int32_t> nameEndChange;
  // Counters by the column of their opening bracket, with the widest one
  // there (to its closing bracket, and to its last digit).
  std::vector<std::uint32_t> counterStart;
  std::vector<std::uint16_t> counterWidth;
  std::vector<std::uint16_t> counterDigits;
  // Entries whose description is read whole from each column; those with
  // no description from some column to the end of any line.
  std::vector<std::uint32_t> descriptionWhole;
  std::vector<std::int32_t> descriptionTailChange;
  // Entries whose description's first word stands in each column.
  std::vector<std::uint32_t> descriptionStart;
  std::size_t counters = 0;
  std::size_t continuationStart = 0;  // the leftmost column of a continuation line's text
};

LayoutFit::LayoutFit(const Settings& settings)
    : settings_(settings), current_(Layout::of(settings)), h_(std::make_unique<Histograms>()) {
  report_.current = current_;
}

LayoutFit::~LayoutFit() = default;

void LayoutFit::closeEntry() {
  hurtEntries_ += entryOpen_ && hurt_;
  entryOpen_ = false;
  hurt_ = false;
}

void LayoutFit::note(Misfit kind, std::size_t line, std::string text) {
  auto it = std::find_if(report_.misfits.begin(), report_.misfits.end(),
                         [kind](const MisfitCount& m) { return m.kind == kind; });
  if (it == report_.misfits.end()) it = report_.misfits.insert(report_.misfits.end(), {kind, 0, {}});
  ++it->count;
  hurt_ = true;
  if (it->examples.size() < kExamplesPerMisfit) it->examples.push_back({line, std::move(text)});
}

void LayoutFit::observe(std::string_view line, std::size_t lineNumber, const std::string& currentName,
                        bool currentFound, bool currentContinuation, DirectorySearch& search) {
  report_.measured = true;
  report_.registeredNow += currentFound;
  if (line.size() > kListingLineCapacity) return;  // longer than the reader gives
  LineShape s = shapeOf(line, current_);
  if (s.blank) {
    closeEntry();
    runOpen_ = false;
    return;
  }
  bool entry = false;
  if (candidateName(s.word))
    entry = s.word == currentName ? currentFound : search.find(s.word).has_value();
  if (!entry) {
    // Text indented under an entry continues its description.
    if (runOpen_ && s.start >= 2) {
      ++report_.continuationLines;
      h_->continuationStart =
          h_->continuationStart ? std::min(h_->continuationStart, s.start) : s.start;
      std::int32_t column = current_.descriptionContinuationColumn;
      if (column <= 0 || !continuationText(line, column))
        note(Misfit::kContinuationUnread, lineNumber, shortened(line.substr(s.start - 1)));
    } else {
      closeEntry();
      runOpen_ = false;
    }
    return;
  }
  // Read as a continuation line, the entry's text joins the one above.
  if (currentContinuation) hurt_ = true;
  closeEntry();
  entryOpen_ = true;
  runOpen_ = true;
  ++report_.entries;

  Histograms& h = *h_;
  ++h.nameStart[s.start];
  ++h.nameEndChange[s.lastNameColumn];
  if (s.next) --h.nameEndChange[s.next];
  if (s.counter) {
    ++h.counters;
    ++h.counterStart[s.counterOpen];
    auto width = static_cast<std::uint16_t>(s.counterClose - s.counterOpen + 1);
    auto digits = static_cast<std::uint16_t>(s.counterLastDigit - s.counterOpen + 1);
    h.counterWidth[s.counterOpen] = std::max(h.counterWidth[s.counterOpen], width);
    h.counterDigits[s.counterOpen] = std::max(h.counterDigits[s.counterOpen], digits);
  }
  std::size_t last = s.descriptionStart ? s.descriptionStart : line.size();
  for (std::size_t p = s.fieldsEnd; p <= last; ++p)
    if (descriptionWhole(line, s, p)) ++h.descriptionWhole[p];
  if (!s.descriptionStart) ++h.descriptionTailChange[std::max(line.size() + 1, s.fieldsEnd)];
  if (s.descriptionStart) ++h.descriptionStart[s.descriptionStart];

  // What the parameter file's columns make of it.
  if (currentContinuation) {
    note(Misfit::kEntryReadAsContinuation, lineNumber, std::string(s.word));
    return;
  }
  if (currentName != s.word) {
    if (low16(current_.fileNameStart) != s.start)
      note(Misfit::kNameStartsElsewhere, lineNumber,
           "in column " + std::to_string(s.start) + ": " + std::string(s.word));
    else if (nameEnd(current_) < s.lastNameColumn)
      note(Misfit::kNameCut, lineNumber,
           "cut at " + std::to_string(low16(current_.fileNameLength)) + ": " + std::string(s.word));
    else
      note(Misfit::kNameTakesInMore, lineNumber,
           "reads \"" + std::string(cutField(line, low16(current_.fileNameStart), low16(current_.fileNameLength))) +
               "\"");
    return;
  }
  std::int32_t read = listingDownloadCount(line, settings_);
  std::int32_t count = s.counter ? s.count : 0;
  if (read != count) {
    std::string counter =
        s.counter ? std::string(line.substr(s.counterOpen - 1, s.counterClose - s.counterOpen + 1)) : "";
    std::uint16_t length = low16(current_.downloadCounterLength);
    bool tooShort = s.counter && low16(current_.downloadCounterStart) == s.counterOpen && length > 1 &&
                    length < s.counterLastDigit - s.counterOpen + 1;
    note(tooShort ? Misfit::kCounterTooShort : Misfit::kCounterWrong, lineNumber,
         "reads " + std::to_string(read) + (s.counter ? " for " + counter : " where there is no counter"));
  }
  if (!descriptionWhole(line, s, clampColumn(low16(current_.fileDescriptionStart)))) {
    std::string_view description = listingDescription(line, settings_);
    note(Misfit::kDescriptionCut, lineNumber,
         description.find_first_not_of(' ') == std::string_view::npos
             ? std::string("reads nothing")
             : "reads \"" + shortened(description.substr(description.find_first_not_of(' '))) + "\"");
  }
}

LayoutReport LayoutFit::finish(const std::string& listing, const std::string& downloadPath,
                               DirectorySearch& search) {
  closeEntry();
  LayoutReport& r = report_;
  r.registeredSuggested = r.registeredNow;
  Histograms& h = *h_;
  if (r.entries == 0) {
    r.suggested = current_;
    return r;
  }
  // Of the values that read the most entries whole, the parameter file's
  // own when it is one of them; otherwise the one `better` prefers.
  auto choose = [](std::size_t from, std::size_t to, auto reads, std::size_t current, auto better) {
    std::size_t most = 0;
    for (std::size_t c = from; c <= to; ++c) most = std::max<std::size_t>(most, reads(c));
    if (current >= from && current <= to && reads(current) == most) return current;
    std::size_t best = 0;
    for (std::size_t c = from; c <= to; ++c)
      if (reads(c) == most && (best == 0 || better(c, best))) best = c;
    return best;
  };
  auto around = [](std::size_t column, std::size_t from, std::size_t to, auto reads,
                   std::int32_t& low, std::int32_t& high) {
    std::size_t lo = column, hi = column;
    while (lo > from && reads(lo - 1) == reads(column)) --lo;
    while (hi < to && reads(hi + 1) == reads(column)) ++hi;
    low = static_cast<std::int32_t>(lo);
    high = static_cast<std::int32_t>(hi);
  };
  auto smaller = [](std::size_t a, std::size_t b) { return a < b; };

  Layout& g = r.suggested;
  LayoutRanges& ranges = r.ranges;
  auto starting = [&](std::size_t c) { return h.nameStart[c]; };
  std::size_t start = choose(1, kListingLineCapacity, starting, low16(current_.fileNameStart), smaller);
  g.fileNameStart = static_cast<std::int32_t>(start);
  ranges.nameStart = g.fileNameStart;

  // Running counts of the changes: entries read whole by each last column.
  std::vector<std::int32_t> ending(kColumns);
  std::int32_t running = 0;
  for (std::size_t c = 1; c < kColumns; ++c) ending[c] = running += h.nameEndChange[c];
  auto endsWell = [&](std::size_t c) { return static_cast<std::size_t>(ending[c]); };
  const std::size_t conventional = start + kConventionalNameLength - 1;
  std::size_t end = choose(start, kBeyond, endsWell, nameEnd(current_), [&](std::size_t a, std::size_t b) {
    // The nearest to the conventional 12 columns, not shorter when it can.
    if ((a >= conventional) != (b >= conventional)) return a >= conventional;
    return a >= conventional ? a < b : a > b;
  });
  around(end, start, kBeyond, endsWell, ranges.nameEndLow, ranges.nameEndHigh);
  g.fileNameLength = end == kBeyond ? 0 : static_cast<std::int32_t>(end - start + 1);

  // A counter column when most entries have one there.
  if (h.counters * 2 > r.entries) {
    auto counting = [&](std::size_t c) { return h.counterStart[c]; };
    std::size_t counter = choose(1, kListingLineCapacity, counting, low16(current_.downloadCounterStart), smaller);
    g.downloadCounterStart = static_cast<std::int32_t>(counter);
    r.counterLengthNeeded = h.counterDigits[counter];
    std::uint16_t length = low16(current_.downloadCounterLength);
    bool currentReadsAll = low16(current_.downloadCounterStart) == counter &&
                           (length <= 1 || length >= h.counterDigits[counter]);
    g.downloadCounterLength = currentReadsAll ? current_.downloadCounterLength : h.counterWidth[counter];
    ranges.counterStart = g.downloadCounterStart;
    ranges.counterLengthLow = h.counterDigits[counter];
  }

  std::vector<std::int32_t> tail(kColumns);
  running = 0;
  for (std::size_t c = 1; c < kColumns; ++c) tail[c] = running += h.descriptionTailChange[c];
  auto describesWell = [&](std::size_t c) { return h.descriptionWhole[c] + static_cast<std::size_t>(tail[c]); };
  std::size_t description = choose(1, kBeyond, describesWell, clampColumn(low16(current_.fileDescriptionStart)),
                                   [&](std::size_t a, std::size_t b) {
                                     // Where most descriptions begin.
                                     if (h.descriptionStart[a] != h.descriptionStart[b])
                                       return h.descriptionStart[a] > h.descriptionStart[b];
                                     return a < b;
                                   });
  around(description, 1, kBeyond, describesWell, ranges.descriptionLow, ranges.descriptionHigh);
  g.fileDescriptionStart = static_cast<std::int32_t>(description);

  if (r.continuationLines) {
    // Any column up to the leftmost text of a continuation line reads them
    // all, and none where an entry's name could start.
    auto low = static_cast<std::int32_t>(start + 1);
    auto high = static_cast<std::int32_t>(h.continuationStart);
    std::int32_t column = current_.descriptionContinuationColumn;
    g.descriptionContinuationColumn = column >= low && column <= high ? column : high;
    ranges.continuationLow = std::min(low, high);
    ranges.continuationHigh = high;
  }

  r.fixedColumnsReadAll = h.nameStart[start] == r.entries && endsWell(end) == r.entries &&
                          (g.downloadCounterStart ? h.counterStart[static_cast<std::size_t>(g.downloadCounterStart)] == h.counters
                                                  : h.counters == 0) &&
                          describesWell(description) == r.entries;
  if (r.misfits.empty()) return r;

  // Where both layouts cut every line's name alike, they register the
  // same lines: the entries read wrong are those the misfits were found
  // in, and no second reading is needed.
  bool namesAlike = g.fileNameStart == current_.fileNameStart && g.fileNameLength == current_.fileNameLength;
  for (const MisfitCount& m : r.misfits)
    if (m.kind == Misfit::kNameStartsElsewhere || m.kind == Misfit::kNameCut || m.kind == Misfit::kNameTakesInMore)
      namesAlike = false;
  if (namesAlike && r.fixedColumnsReadAll) {
    r.cut = hurtEntries_;
    r.fits = r.cut == 0;
    return r;
  }

  // The parameter file's columns read some entry otherwise: both layouts
  // read the listing once more, line by line beside each other.
  TextReader reader(kListingLineCapacity);
  if (!reader.open(listing)) return r;
  Settings suggestedSettings = g.appliedTo(settings_);
  ImportReading now(settings_, downloadPath), better(suggestedSettings, downloadPath);
  LineLookups lookups(search);
  std::string line;
  std::size_t number = 0;
  // A line that one layout registers and the other does not is counted as
  // it is read; one that both register waits, until both its descriptions
  // are complete, in `pending`: at most the entry each reading has open,
  // so that a listing of any size is compared in the same memory.
  struct Both {
    std::optional<ImportReading::Entry> now, better;
  };
  std::map<std::size_t, Both> pending;
  auto take = [&](ImportReading& reading, std::optional<ImportReading::Entry> Both::*side) {
    for (ImportReading::Entry& e : reading.done()) {
      auto it = pending.find(e.line);
      if (it == pending.end()) continue;
      (it->second.*side) = std::move(e);
      const Both& both = it->second;
      if (!both.now || !both.better) continue;
      const auto& x = *both.now;
      const auto& y = *both.better;
      if (x.name != y.name || x.count != y.count || !sameWords(x.description, y.description)) ++r.cut;
      pending.erase(it);
    }
    reading.done().clear();
  };
  auto compare = [&] {
    take(now, &Both::now);
    take(better, &Both::better);
  };
  while (reader.readLine(line)) {
    ++number;
    lookups.nextLine();
    const bool registeredNow = now.read(line, number, lookups) != nullptr;
    const ImportReading::Entry* entry = better.read(line, number, lookups);
    if (registeredNow && entry) pending.emplace(number, Both{});
    else if (registeredNow) ++r.notUnderSuggested;
    else if (entry) ++r.lost;
    LineShape s = shapeOf(line, current_);
    if (!s.blank && candidateName(s.word)) {
      bool onDisk = lookups.onDisk(s.word);
      if (onDisk && !entry) ++r.suggestedLoses;
      if (onDisk && entry &&
          (entry->name != s.word || entry->count != (s.counter ? s.count : 0) ||
           !descriptionWhole(line, s, clampColumn(low16(g.fileDescriptionStart)))))
        ++r.suggestedCuts;
    }
    compare();
  }
  now.end();
  better.end();
  compare();
  r.registeredNow = now.registered();
  r.registeredSuggested = better.registered();
  r.fits = r.lost == 0 && r.cut == 0 && r.notUnderSuggested == 0 && r.fixedColumnsReadAll;
  return r;
}

LayoutReport measureLayout(const Settings& settings, const std::string& listing,
                           const std::string& downloadPath, DirectorySearch& search,
                           const std::function<bool(std::string_view)>& stored) {
  TextReader reader(kListingLineCapacity);
  if (!reader.open(listing)) return {};
  LayoutFit fit(settings);
  const std::int32_t column = settings.descriptionContinuationColumn;
  ContinuationRuns runs(column);
  std::string line;
  std::size_t number = 0;
  while (reader.readLine(line)) {
    ++number;
    const bool continuation = runs.continues(line).has_value();
    const std::string name = listingFileName(line, settings);
    const bool registered =
        !name.empty() && searchPathFits(downloadPath, name.size()) && search.find(name).has_value();
    fit.observe(line, number, name, registered, continuation, search);
    if (continuation || column <= 0) continue;
    // A name registered by an earlier line is on disk, and so registered
    // here too: only the filebase can add a record to find.
    runs.lookedUp(registered || (!name.empty() && stored(name)));
  }
  return fit.finish(listing, downloadPath, search);
}

void LayoutGroups::add(std::int64_t area, const LayoutReport& report) {
  if (!report.measured || report.entries == 0) return;
  const LayoutRanges& r = report.ranges;
  for (std::size_t i = 0; i < groups_.size(); ++i) {
    LayoutRanges& g = ranges_[i];
    if (g.nameStart != r.nameStart || g.counterStart != r.counterStart) continue;
    LayoutRanges both = g;
    both.nameEndLow = std::max(g.nameEndLow, r.nameEndLow);
    both.nameEndHigh = std::min(g.nameEndHigh, r.nameEndHigh);
    both.descriptionLow = std::max(g.descriptionLow, r.descriptionLow);
    both.descriptionHigh = std::min(g.descriptionHigh, r.descriptionHigh);
    both.counterLengthLow = std::max(g.counterLengthLow, r.counterLengthLow);
    if (r.continuationHigh) {
      both.continuationLow = g.continuationHigh ? std::max(g.continuationLow, r.continuationLow) : r.continuationLow;
      both.continuationHigh = g.continuationHigh ? std::min(g.continuationHigh, r.continuationHigh) : r.continuationHigh;
      if (both.continuationLow > both.continuationHigh) continue;
    }
    if (both.nameEndLow > both.nameEndHigh || both.descriptionLow > both.descriptionHigh) continue;
    // The group's layout moved into what this area allows as well.
    Layout layout = groups_[i].layout;
    auto into = [](std::int32_t value, std::int32_t low, std::int32_t high) {
      return std::clamp(value, low, high);
    };
    auto end = into(static_cast<std::int32_t>(nameEnd(layout)), both.nameEndLow, both.nameEndHigh);
    layout.fileNameLength =
        end == static_cast<std::int32_t>(kBeyond) ? 0 : end - layout.fileNameStart + 1;
    layout.fileDescriptionStart = into(layout.fileDescriptionStart, both.descriptionLow, both.descriptionHigh);
    if (layout.downloadCounterStart)
      layout.downloadCounterLength =
          std::max(layout.downloadCounterLength, report.suggested.downloadCounterLength);
    if (both.continuationHigh)
      layout.descriptionContinuationColumn =
          layout.descriptionContinuationColumn
              ? into(layout.descriptionContinuationColumn, both.continuationLow, both.continuationHigh)
              : both.continuationHigh;
    // A layout in the ranges of the group is one that fits each of its areas.
    if (!both.holds(layout)) continue;
    groups_[i].layout = layout;
    g = both;
    groups_[i].areas.push_back(area);
    return;
  }
  ranges_.push_back(r);
  groups_.push_back({report.suggested, {area}});
}

}  // namespace tarvick::fsys_tool
