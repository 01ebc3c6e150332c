// How an area's listing fits the columns of the parameter file: where its
// entries really have their names, counters, descriptions and continuation
// lines, against where FILENAMESTART/FILENAMELEN, DLCOUNTERSTART/
// DLCOUNTERLEN, FDESCSTART and FDESCCONT say they are.
//
// An entry is a line whose first word names a file of the download
// directory: that tells entries from headers whatever the columns say.
// One pass over the lines gathers, per area, a fixed set of column
// histograms (where names start and may end, where counters stand, where a
// description may start without cutting a word, where continuation lines
// begin), so memory does not grow with the listing. From them comes the
// layout that reads the most entries whole. When the parameter file's
// layout reads some entry otherwise but cuts the names alike, the entries
// it reads wrong are counted in that pass; only when the name fields
// differ is the listing read once more, cut with the import's own field
// cutting under both layouts and looked up in the directory already
// listed, to count what each one registers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/directory_search.h"
#include "board/settings.h"

namespace tarvick::fsys_tool {

// The six parameter file values the import's reading of a listing depends on.
struct Layout {
  std::int32_t fileNameStart = 0;
  std::int32_t fileNameLength = 0;
  std::int32_t downloadCounterStart = 0;
  std::int32_t downloadCounterLength = 0;
  std::int32_t fileDescriptionStart = 0;
  std::int32_t descriptionContinuationColumn = 0;

  static Layout of(const Settings& settings);
  // `settings` with this layout's six values in place of its own.
  Settings appliedTo(Settings settings) const;
  bool operator==(const Layout&) const = default;
};

// The keywords of the six values, in the order of Layout, and a value by
// the index of its keyword.
inline constexpr std::array<const char*, 6> kLayoutKeywords = {
    "FILENAMESTART", "FILENAMELEN", "DLCOUNTERSTART", "DLCOUNTERLEN", "FDESCSTART", "FDESCCONT"};
std::int32_t layoutValue(const Layout& layout, std::size_t keyword);

// What the parameter file's layout reads wrong in an entry line.
enum class Misfit {
  kNameStartsElsewhere,     // the name field starts before or after the name
  kNameCut,                 // the name runs past the name field
  kNameTakesInMore,         // the name field reaches the counter or description
  kCounterWrong,            // the counter field reads another number
  kCounterTooShort,         // DLCOUNTERLEN leaves digits out
  kDescriptionCut,          // the description starts inside a word, the name or the counter
  kContinuationUnread,      // continuation lines the import reads as lines of their own
  kEntryReadAsContinuation  // an entry joined to the description above it
};
inline constexpr std::size_t kMisfitKinds = 8;

struct MisfitExample {
  std::size_t line = 0;
  std::string text;  // what the import reads there, or what it misses
};

struct MisfitCount {
  Misfit kind{};
  std::size_t count = 0;
  std::vector<MisfitExample> examples;  // the first few
};

// The values of each keyword that read an area's entries as well as any
// fixed columns can; an area fits a layout whose values all lie in them.
struct LayoutRanges {
  std::int32_t nameStart = 0;
  std::int32_t nameEndLow = 0, nameEndHigh = 0;  // the name field's last column
  std::int32_t counterStart = 0;                 // 0: no counters
  std::int32_t counterLengthLow = 0;             // digits all read from this length on
  std::int32_t descriptionLow = 0, descriptionHigh = 0;
  std::int32_t continuationLow = 0, continuationHigh = 0;  // both 0: any value does
  bool holds(const Layout& layout) const;
};

struct LayoutReport {
  bool measured = false;  // false: the area had no listing to measure
  bool fits = true;
  // Some fixed columns read every entry whole. When false the listing is
  // one no parameter file reads whole (names of any length up to the
  // first blank, descriptions in no common column), and `suggested` is the
  // best there is.
  bool fixedColumnsReadAll = true;
  std::size_t entries = 0;  // lines whose first word names a file on disk
  std::size_t continuationLines = 0;
  Layout current;
  Layout suggested;
  std::size_t registeredNow = 0;
  std::size_t registeredSuggested = 0;
  // Under the parameter file's layout, of the entries the suggested one
  // reads whole: those not registered at all, and those registered with a
  // cut or joined description, a wrong download count or another name.
  std::size_t lost = 0;
  std::size_t cut = 0;
  // Entries registered now that the suggested layout would not register.
  std::size_t notUnderSuggested = 0;
  // What the suggested layout itself still loses and cuts.
  std::size_t suggestedLoses = 0;
  std::size_t suggestedCuts = 0;
  std::vector<MisfitCount> misfits;  // the kinds found, in the order of Misfit
  // The widest counter in the counter column, for a DLCOUNTERLEN too small.
  std::int32_t counterLengthNeeded = 0;
  LayoutRanges ranges;
};

// A long name cut by the name field, read whole: the first word of the
// line from FILENAMESTART on when it runs past FILENAMELEN. Nothing when
// the field holds the whole word.
std::optional<std::string> wholeNameOfCut(std::string_view line, const Settings& settings);

// Measures one area's listing, line by line, beside the check's own
// reading of the lines.
class LayoutFit {
 public:
  explicit LayoutFit(const Settings& settings);
  ~LayoutFit();
  LayoutFit(const LayoutFit&) = delete;
  LayoutFit& operator=(const LayoutFit&) = delete;

  // One line (as the listing reader gives it) with its number and what the
  // check made of it under the parameter file: the name the import cuts,
  // whether the search found it, whether the description pass reads the
  // line as a continuation line. `search` is in the area's directory.
  void observe(std::string_view line, std::size_t lineNumber, const std::string& currentName,
               bool currentFound, bool currentContinuation, DirectorySearch& search);

  // After the last line, with the search still in the area's directory:
  // the suggestion and, when the parameter file's layout reads some entry
  // otherwise, what each layout registers (from a reading of `listing`
  // under both when their name fields differ).
  LayoutReport finish(const std::string& listing, const std::string& downloadPath,
                      DirectorySearch& search);

 private:
  struct Histograms;
  // A misfit of the entry in hand (or of the entry a continuation line
  // belongs to).
  void note(Misfit kind, std::size_t line, std::string text);
  void closeEntry();

  Settings settings_;
  Layout current_;
  std::unique_ptr<Histograms> h_;
  LayoutReport report_;
  bool runOpen_ = false;  // the line before was an entry or continued one
  // The entry in hand, whether the parameter file's columns read it or its
  // continuation lines wrong, and the entries they read wrong so far.
  bool entryOpen_ = false;
  bool hurt_ = false;
  std::size_t hurtEntries_ = 0;
};

// How the listing at `listing` fits the parameter file's columns, read as
// fsys check reads it (the names the import registers, the continuation
// runs of its description pass), for a command that needs that alone.
// `search` is in the listing's directory; `stored` says whether the
// filebase holds a name there (a line whose file is not on disk still
// opens a run of continuation lines when it does). Not measured when the
// listing cannot be read.
LayoutReport measureLayout(const Settings& settings, const std::string& listing,
                           const std::string& downloadPath, DirectorySearch& search,
                           const std::function<bool(std::string_view)>& stored);

// Groups areas by a layout that fits them all, for a board whose one
// parameter file cannot: areas in order, each into the first group it
// shares values with.
class LayoutGroups {
 public:
  struct Group {
    Layout layout;
    std::vector<std::int64_t> areas;
  };
  void add(std::int64_t area, const LayoutReport& report);
  const std::vector<Group>& groups() const { return groups_; }

 private:
  std::vector<LayoutRanges> ranges_;  // what every area of the group allows
  std::vector<Group> groups_;
};

}  // namespace tarvick::fsys_tool
