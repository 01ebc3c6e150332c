// Finding a listed file in its area's download directory, as the board's
// original file system did: names match without regard to ASCII case, "*"
// and "?" are wildcards, and the first match in case-insensitive name order
// gives the size and date. Only regular files count (a symlink counts when
// it leads to one); directories, names beginning with "." (hidden files),
// devices, sockets and fifos are never found.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "board/settings.h"

namespace tarvick {

// The original's search path (download path, separator and name) held 99
// characters; a longer one finds nothing.
inline constexpr std::size_t kMaxSearchPathLength = 99;

// Whether the search path of a listed name (the download path, a
// backslash unless it ends in one, and the name) fits those 99 characters.
inline bool searchPathFits(const std::string& downloadPath, std::size_t nameLength) {
  std::size_t prefix = downloadPath.size() + (!downloadPath.empty() && downloadPath.back() == '\\' ? 0 : 1);
  return prefix + nameLength <= kMaxSearchPathLength;
}

struct FoundFile {
  std::uint32_t size = 0;   // bytes; a file of 4 GiB or more reads as 0xFFFFFFFF
  std::uint16_t dosDate = 0;  // day 0-4, month 5-8, year - 1980 in 9-15
  std::uint16_t dosTime = 0;  // seconds / 2 in 0-4, minutes 5-10, hours 11-15
  // The file's own name on disk (its case may differ from the name looked
  // up, and a pattern names no file); valid until the next enterDirectory.
  std::string_view name{};
};

// How the times of a directory's files spread: the earliest and latest
// birth and last write of its regular files that have a birth time, the
// listing and its backups (FILES.BBS*, FILES.BAK) left out. A board copied
// or restored file by file has every birth time within the minutes of the
// copy, while the last writes keep the years the files were made in.
struct TimeSpread {
  std::uint64_t files = 0;
  std::int64_t firstBirth = 0;
  std::int64_t lastBirth = 0;
  std::int64_t firstWrite = 0;
  std::int64_t lastWrite = 0;

  void add(std::int64_t birth, std::int64_t write);
};

// The seam to the disk, so that the registration pass can be tested with a
// table of files.
class DirectorySearch {
 public:
  virtual ~DirectorySearch() = default;
  // Makes `directory` (a local path) the one that find() searches. The
  // directory is listed once here (or beforehand, when prepareDirectory
  // named it), with the size and date of every entry;
  // find() then looks up from memory. The same directory entered again,
  // under any path that leads to it, keeps its listing while nothing was
  // added, removed or renamed in it since. A directory that cannot be
  // listed finds nothing.
  virtual void enterDirectory(const std::string& directory) = 0;
  // Why the directory entered last was not listed whole (an errno value:
  // it could not be opened or read, or an entry's type could not be
  // looked up), or 0. A file that find() misses there may still be on
  // disk: whoever removes records on its word must ask this first.
  virtual int listingError() const { return 0; }
  // Says that `directory` is likely entered soon, after the ones prepared
  // before it: the search may list it beforehand, beside the caller's own
  // work, and enterDirectory then takes that listing over instead of
  // listing the directory again. Entering a prepared directory forgets the
  // ones prepared before it. A directory prepared but never entered costs
  // only the listing. True when the search has room to prepare the next
  // directory too; the caller then names it now rather than at its next
  // entry.
  virtual bool prepareDirectory(const std::string& /*directory*/) { return false; }
  // Which of a file's times find() reports as its date (FDATESOURCE); the
  // creation date until this is called. Call it before the first directory
  // is prepared or entered: a change forgets what was listed with the other.
  virtual void reportDates(FileDateSource /*source*/) {}
  // Asks the search to note the spread of the file times of the
  // directories it lists from now on (fsys check does; an import has no
  // use for it). Call it before the first directory is entered.
  virtual void keepTimeSpread() {}
  // The spread of the entered directory's file times, where the search
  // keeps it.
  virtual std::optional<TimeSpread> timeSpread() const { return std::nullopt; }
  // The listing FILES.BBS of `directory` in any case, as findListing()
  // finds it; a directory prepared beforehand answers from its listing,
  // without reading the directory once more.
  virtual std::optional<std::string> listingOf(const std::string& directory);
  // Forgets the directory entered last (and the ones being prepared) and gives
  // back the memory it took:
  // the registration pass is done with the directories before the
  // description pass starts.
  virtual void leaveDirectory() {}
  // The first regular file of the entered directory that `name` matches.
  // An empty name, ".", "..", and a name holding "/" or "\" match nothing:
  // a listing never reaches outside its download directory.
  virtual std::optional<FoundFile> find(std::string_view name) = 0;
  // Whether the file the last find() returned had been returned before
  // since its directory was last entered: a listing that names it twice
  // (or names it once more by a pattern or in another case).
  virtual bool foundBefore() const = 0;
  // Every file of the entered directory that find() can return, in no
  // particular order: the regular files whose names do not begin with ".".
  virtual void forEachRegularFile(const std::function<void(std::string_view name)>& visit) = 0;
};

// The work a disk search did, for the tests that hold its cost down to its
// listing lines plus its directory entries.
struct DirectorySearchWork {
  std::atomic<std::uint64_t> listings{0};     // directories read entry by entry
  std::atomic<std::uint64_t> namesMatched{0};  // names tried against a wildcard
};

// The real search on the local file system; `work`, when given, counts
// what it does and must outlive it.
std::unique_ptr<DirectorySearch> makeDiskDirectorySearch(DirectorySearchWork* work = nullptr);

}  // namespace tarvick
