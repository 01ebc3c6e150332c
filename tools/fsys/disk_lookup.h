// Whether a file the filebase names is still in its download directory,
// looked up as the import looks it up (any ASCII case, regular files
// only, a link counting as what it leads to), one directory at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/directory_search.h"

namespace tarvick::fsys_tool {

// The names of one directory as read from it, without a stat of each:
// what the directory entry's type says is enough to tell a regular file,
// and only links and entries of unknown type are stat'ed, when looked up.
// Names beginning with "." and entries that can never be a file
// (directories, devices, fifos, sockets) are left out.
class DirectoryNames {
 public:
  DirectoryNames() = default;
  ~DirectoryNames();
  DirectoryNames(const DirectoryNames&) = delete;
  DirectoryNames& operator=(const DirectoryNames&) = delete;

  // Reads `directory`. False when it could not be read whole, or when its
  // files cannot be looked up (a directory that may be read but not
  // searched): a stat of a name would then answer otherwise than the
  // listing.
  bool read(const std::string& directory);
  // The regular file that a name without wildcards finds: the one
  // spelled as `name`, else the one in capitals, else the one in small
  // letters, else the first in byte order of those equal to it but for
  // ASCII case.
  std::optional<std::string_view> find(std::string_view name);
  std::size_t entries() const { return entries_; }

 private:
  // An entry is its type byte, its length byte, the name and a NUL, in
  // chunks of 64 KiB: a directory's names take what they need, without
  // the copies of a growing string. An offset is the chunk over the place
  // in it.
  static constexpr unsigned kChunkBits = 16;
  static constexpr std::size_t kChunkBytes = std::size_t{1} << kChunkBits;
  static constexpr std::size_t kMostChunks = std::size_t{1} << (32 - kChunkBits);
  char* entryAt(std::uint32_t offset) const;
  std::string_view nameAt(std::uint32_t offset) const;
  std::size_t slotOf(std::uint64_t hash) const;
  bool resolve(std::uint32_t offset);

  int fd_ = -1;
  std::vector<std::unique_ptr<char[]>> chunks_;
  std::vector<std::uint32_t> chunkUsed_;
  // By the hash of the lowered name (its upper half chooses the slot):
  // its lower 32 bits over the entry's offset plus one (0: an empty slot),
  // so that a lookup touches the names of its own hash only; at most three
  // quarters of the slots used (a probe past a slot of another hash stays
  // in the table's cache line).
  std::vector<std::uint64_t> slots_;
  std::size_t entries_ = 0;
};

// Where a file the filebase names is on disk. A few names of a directory
// are looked up with a stat each (a few stats, not the listing of a
// directory of 100,000); once the stats spent in one directory would have
// paid for reading it, it is read once and every further name looked up in
// memory, so that a find of every file costs one reading of each directory.
class DiskLookup {
 public:
  // kWhenWorthIt reads a directory when the stats spent in it come near
  // the cost of reading it, or when a name is not found as stored, in
  // capitals or in small letters; kAlways at its first name (for a caller
  // that looks up every file); kNever never (for the tests).
  enum class Reading { kWhenWorthIt, kAlways, kNever };
  explicit DiskLookup(Reading reading = Reading::kWhenWorthIt) : reading_(reading) {}

  // The file's name on disk when it is there. A name is tried as it is
  // stored, then in upper and in lower case; then in any case, the first
  // spelling in byte order; a pattern (a name with "*" or "?") as the
  // import's search matches one.
  std::optional<std::string> present(const std::string& directory, const std::string& name);

  // Directories read whole so far (both ways), and names stat'ed.
  std::uint64_t readings() const { return readings_; }
  std::uint64_t stats() const { return stats_; }

 private:
  void enter(const std::string& directory);
  bool readDirectory();
  std::optional<std::string> fromNames(const std::string& name);
  std::optional<std::string> byStats(const std::string& name);
  std::optional<std::string> bySearch(const std::string& name);

  Reading reading_;
  std::string directory_;
  bool entered_ = false;
  std::unique_ptr<DirectoryNames> names_;  // when read and usable
  bool readTried_ = false;
  std::uint64_t statsHere_ = 0;
  std::uint64_t statBudget_ = 0;  // stats in this directory before it is read
  std::unique_ptr<DirectorySearch> search_;
  std::string searched_;  // the directory the search entered
  bool searching_ = false;
  std::uint64_t readings_ = 0;
  std::uint64_t stats_ = 0;
};

}  // namespace tarvick::fsys_tool
