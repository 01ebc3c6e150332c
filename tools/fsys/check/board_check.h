// What an import of the board would do, area by area, found with the
// import's own pieces: the area and parameter files as tarvick reads them,
// its listing reader and field cutting, and its directory search. Nothing
// is written, neither to the filebase (read through the read-only reader,
// when there is one) nor to the board's directories.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "board/area_list.h"
#include "board/directory_search.h"
#include "board/settings.h"
#include "check/layout_fit.h"
#include "fsys/filebase_reader.h"

namespace tarvick::fsys_tool {

// A listed name and the line of the listing it came from (counting from 1).
struct ListedName {
  std::string name;
  std::size_t line = 0;
  std::string detail;  // why, where it helps: "listed twice (line 3)"
};

struct RegisteredName {
  std::string name;
  std::size_t line = 0;
  std::uint32_t size = 0;
  std::uint16_t dateWord = 0;  // as the filebase will store it
};

// The files an area's import would register, in the order of their
// lines, with their names in one buffer: an area of 200,000 files holds
// them in a few MiB, where a string and its padding each took twice that.
class RegisteredList {
 public:
  void push_back(const RegisteredName& n);
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  RegisteredName operator[](std::size_t i) const;
  std::string_view nameOf(std::size_t i) const {
    const Entry& e = entries_[i];
    return {names_.data() + e.offset, e.length};
  }
  std::size_t lineOf(std::size_t i) const { return entries_[i].line; }

 private:
  struct Entry {
    std::uint64_t offset = 0;
    std::uint64_t line = 0;
    std::uint32_t size = 0;
    std::uint16_t dateWord = 0;
    std::uint16_t length = 0;  // a listed name has at most 35 characters
  };
  std::string names_;
  // Blocks rather than one array: no copy of them all as the list grows.
  std::deque<Entry> entries_;
};

// A registered file whose name is registered again: by an earlier line of
// the listing, or by an earlier import, in the same spelling or in
// another case (the same file on disk all the same). Places in
// AreaCheck::registered.
struct RegisteredAgain {
  static constexpr std::uint32_t kInFilebase = 0xFFFFFFFFu;
  static constexpr std::uint32_t kSameSpelling = 0xFFFFFFFFu;
  std::uint32_t registered = 0;
  std::uint32_t earlier = kInFilebase;  // the first registration of the name
  // In the filebase under another spelling: where AreaCheck::otherSpellings holds it.
  std::uint32_t spelling = kSameSpelling;
};

struct CaseDifference {
  std::string listed;
  std::string onDisk;
  std::size_t line = 0;
};

// The findings of one kind in an area: how many there are, and the first
// of them up to the number the report shows (every one, unless told
// otherwise), so that a listing of millions of lines that are all found
// wanting costs the few names shown and a count.
inline constexpr std::size_t kEveryFinding = static_cast<std::size_t>(-1);

template <class T>
class Findings {
 public:
  explicit Findings(std::size_t kept = kEveryFinding) : kept_(kept) {}
  // Whether the next finding is kept, not only counted.
  bool keeps() const { return items_.size() < kept_; }
  void push_back(T item) {
    if (keeps()) items_.push_back(std::move(item));
    ++count_;
  }
  template <class... Args>
  void emplace_back(Args&&... args) {
    if (keeps()) items_.emplace_back(std::forward<Args>(args)...);
    ++count_;
  }
  // Every finding, kept or only counted.
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // The kept ones: [i] for i below kept().
  const T& operator[](std::size_t i) const { return items_[i]; }
  std::size_t kept() const { return items_.size(); }
  const std::vector<T>& items() const { return items_; }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }

 private:
  std::size_t kept_;
  std::size_t count_ = 0;
  std::vector<T> items_;
};

struct AreaCheck {
  // Each finding keeps as many as the report shows: `shown` of them, or
  // every one.
  explicit AreaCheck(std::size_t shown = kEveryFinding)
      : notOnDisk(shown), notListed(shown), registeredAgain(shown), registeredAgainInListing(shown),
        registeredAgainInFilebase(shown), tooLong(shown), cutNames(shown), quotedNames(shown), afterEnd(shown),
        cutLines(shown), caseDiffers(shown), wrappedYear(shown), fourGiB(shown),
        continuationsWithoutFile(shown) {}

  std::int64_t area = 0;  // the filebase's area number
  std::string name;
  std::string downloadPath;  // as the area file writes it
  std::string directory;     // as this system opens it
  std::string listing;       // the listing read; empty when none could be used
  std::string listingProblem;  // why none could be used
  std::size_t lines = 0;
  std::size_t otherLines = 0;  // headers, separators, continuation lines
  // With FDESCCONT: the lines whose text joins the description of a file
  // above them, and those shaped so with no file above to continue.
  std::size_t continuationLines = 0;
  bool continuationsJoin = false;  // FDESCCONT is set
  RegisteredList registered;
  // Need attention:
  Findings<ListedName> notOnDisk;
  Findings<std::string> notListed;  // files on disk that no line registers
  Findings<RegisteredAgain> registeredAgain;
  // The filebase's spellings that names registered again differ from in
  // case, each behind its length.
  std::string otherSpellings;
  // The same, split by where the earlier registration is: an earlier line
  // of the listing, or the filebase. Each kind keeps its own few, so that
  // --expect-reimport shows the names listed twice whatever precedes them.
  Findings<RegisteredAgain> registeredAgainInListing;
  Findings<RegisteredAgain> registeredAgainInFilebase;
  Findings<ListedName> tooLong;
  // Names cut by FILENAMELEN whose whole name is on disk: one finding
  // each, not a missing file and a file nobody lists.
  Findings<ListedName> cutNames;
  // Names written in double quotes ("Norton Commander 5.zip" The file
  // manager), on disk under the name between them: no fixed columns read
  // a name of any length up to a quote, so the import loses each. The
  // detail is the line.
  Findings<ListedName> quotedNames;
  // Lines after the Ctrl-Z that ends the listing's text (an upload added
  // with `echo >>` to a listing that ends in one) whose first word names a
  // file on disk: the import never reads them. The detail is the line.
  Findings<ListedName> afterEnd;
  Findings<std::size_t> cutLines;
  // How the listing fits the parameter file's columns (layout_fit.h).
  LayoutReport layout;
  // For information:
  Findings<CaseDifference> caseDiffers;
  Findings<RegisteredName> wrappedYear;
  Findings<RegisteredName> fourGiB;
  Findings<std::size_t> continuationsWithoutFile;
  // The times of the directory's files when they look copied (born within
  // minutes, written years apart) while the records are dated by birth.
  std::optional<TimeSpread> copiedTimes;

  // `reimportExpected`: a board imported again and again, whose records
  // prune --duplicates merges after each import; a name the filebase holds
  // already is then no finding, a name listed twice still is.
  bool needsAttention(bool reimportExpected = false) const {
    const bool again = reimportExpected ? !registeredAgainInListing.empty() : !registeredAgain.empty();
    return !listingProblem.empty() || !notOnDisk.empty() || !notListed.empty() || again ||
           !tooLong.empty() || !cutLines.empty() || !cutNames.empty() || !quotedNames.empty() || !afterEnd.empty() ||
           !layout.fits;
  }
};

// The `i`-th name registered again, with its line and why, as the
// findings show it.
ListedName registeredAgainAt(const AreaCheck& check, std::size_t i);
ListedName registeredAgainAt(const AreaCheck& check, const RegisteredAgain& again);

// Whether the name column of a line reads as a file name at all. A line
// whose column is blank or starts with a blank (a continuation line), a
// run of one punctuation character ("-----", "====="), or a text with a
// blank, a control character or a character that no DOS file name holds
// (" + , / : ; < = > [ \ ] |) is a header, separator or continuation line:
// when the search finds nothing for it, it is no missing file.
bool looksLikeFileName(std::string_view field);

// Whether files whose times spread so came by a copy or a restore rather
// than one by one: three or more, born within kCopyMinutes of each other,
// last written more than a year apart.
inline constexpr std::int64_t kCopyMinutes = 10;
bool looksCopied(const TimeSpread& spread);

// Reports the progress of one area: lines done of the listing's lines.
using CheckProgress = std::function<void(const AreaCheck&, std::size_t done, std::size_t total)>;

// Checks one area, the `index`-th (from 0) of the area file. `filebase`
// may be null (no filebase yet: nothing can be registered again). Of each
// kind of finding the first `shown` are kept, and the rest counted.
// `filebaseDirectory` is where relative download paths start. The area's
// directory stays entered in `search` afterwards (the findings hold no
// views into it): the caller enters the next one, which it may have had
// prepared meanwhile, or leaves it.
AreaCheck checkArea(const Settings& settings, const AreaList& areas, std::size_t index,
                    const std::string& filebaseDirectory, DirectorySearch& search,
                    fsys::FilebaseReader* filebase, const CheckProgress& progress, bool& readOk,
                    std::size_t shown = kEveryFinding);

}  // namespace tarvick::fsys_tool
