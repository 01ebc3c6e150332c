#include "board/directory_search.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <vector>
#include <exception>
#include <future>
#include <limits>
#include <system_error>
#include <unordered_map>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "board/file_time.h"
#include "board/listing.h"
#include "board/name_match.h"
#include "board/parallel_slices.h"

namespace tarvick {
namespace {

// Names equal but for case are taken in byte order, so the choice between
// FOO.ZIP and foo.zip does not depend on the order readdir happens to give.
bool bytesBefore(std::string_view a, std::string_view b) {
  return a < b;  // std::char_traits<char> compares as unsigned char
}

bool hasWildcard(std::string_view name) {
  return name.find_first_of("*?") != std::string_view::npos;
}

// A listed name that could lead out of the download directory, or that the
// file system would read as the directory itself, finds nothing; nor does a
// hidden name or one that a C string cannot carry.
bool acceptableName(std::string_view name) {
  return !name.empty() && name.front() != '.' && name.find_first_of("/\\") == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// Types that can never be a listed file; links and unknown types are decided
// by statx when looked up.
bool skippedType(unsigned char type) {
  return type == DT_DIR || type == DT_CHR || type == DT_BLK || type == DT_FIFO || type == DT_SOCK;
}

// What statx says of a directory entry, before it becomes a FoundFile.
// No member initializers: a large directory's stats go into a table that
// the threads fill, and clearing it first would cost as much again;
// statEntry() starts each from zero.
struct EntryStat {
  bool regular;
  bool born;  // the file system keeps its birth time
  int error;  // why statx failed, when it did
  std::uint64_t size;
  std::int64_t seconds;  // the time its record is dated by
  std::int64_t birth;
  std::int64_t write;
};

EntryStat statEntry(int directoryFd, const char* name, FileDateSource source) {
  EntryStat result{};
  struct statx info {};
  unsigned mask = STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME;
  // No AT_SYMLINK_NOFOLLOW: a link counts as the file it leads to; a broken
  // link or a loop fails here and finds nothing.
  if (::statx(directoryFd, name, AT_STATX_SYNC_AS_STAT, mask, &info) != 0) {
    result.error = errno;
    return result;
  }
  if ((info.stx_mask & STATX_TYPE) == 0 || !S_ISREG(info.stx_mode)) return result;
  result.regular = true;
  result.size = info.stx_size;
  result.seconds = recordedSeconds(info, source);
  result.born = (info.stx_mask & STATX_BTIME) != 0;
  result.birth = info.stx_btime.tv_sec;
  result.write = info.stx_mtime.tv_sec;
  return result;
}

// What the original search reported for a regular file, or nothing.
std::optional<FoundFile> foundFile(const EntryStat& stat) {
  if (!stat.regular) return std::nullopt;
  FoundFile found;
  // The record holds 32 bits; a larger file reads as the largest size rather
  // than wrapping to a small one.
  found.size = stat.size > std::numeric_limits<std::uint32_t>::max()
                   ? std::numeric_limits<std::uint32_t>::max()
                   : static_cast<std::uint32_t>(stat.size);
  dosDateTime(static_cast<std::time_t>(stat.seconds), found.dosDate, found.dosTime);
  return found;
}

// Every directory of more than this many entries a thread has its entries
// stat'ed by several threads. A stat is a system call that waits on the
// kernel, not on this process: even a directory of a thousand files spends
// milliseconds in them, against the tens of microseconds that starting a
// thread costs (docs/performance.md).
constexpr std::size_t kEntriesPerStatThread = 256;
constexpr unsigned kMaxStatThreads = 4;

// A listing is kept for the directory's next entry only when the directory
// was last changed this long before it was read: a file added or removed
// later in the same tick of its clock, or within the same second on a file
// system that keeps whole seconds (two on FAT), would leave the directory's
// time as it was. Download directories are changed hours apart, not
// seconds.
constexpr std::time_t kSettledSeconds = 2;

// Patterns whose answers a listing remembers at most; a listing of more
// distinct patterns searches the rest each time instead of growing.
constexpr std::size_t kMaxPatternsKept = std::size_t{1} << 16;

// Directories listed ahead of the one entered at most, and the size their
// directory files may reach together before no more are started. Small
// directories are many per board and each costs a few milliseconds of
// system calls: listed several at a time, the next ones are ready when the
// filebase calls get to them. Large ones are few, and each one's tables
// take megabytes: one of them ahead is enough to hide its listing, and
// memory stays bounded by two of them. The size of a directory file grows
// with its entries on every common file system (about 20 to 30 bytes each),
// so it is known before the directory is read.
constexpr std::size_t kMaxPreparedDirectories = 8;
constexpr off_t kPreparedDirectoryBytes = off_t{1} << 20;

// Which directory a listing was read from, and how it stood then: entries
// added, removed or renamed change its modification time, and anything
// done to it its change time.
struct DirectoryStamp {
  dev_t device = 0;
  ino_t inode = 0;
  struct timespec modified {};
  struct timespec changed {};
  off_t size = 0;  // of the directory file
};

bool sameDirectory(const DirectoryStamp& a, const DirectoryStamp& b) {
  return a.device == b.device && a.inode == b.inode;
}

bool sameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

DirectoryStamp stampOf(const struct stat& info) {
  return {info.st_dev, info.st_ino, info.st_mtim, info.st_ctim, info.st_size};
}

std::optional<DirectoryStamp> stampOf(const std::string& directory) {
  if (directory.empty() || directory.find('\0') != std::string::npos) return std::nullopt;
  struct stat info {};
  if (::stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  return stampOf(info);
}

class DiskDirectorySearch final : public DirectorySearch {
 public:
  DiskDirectorySearch(DirectorySearchWork* work, FileDateSource source) : work_(work), source_(source) {}
  ~DiskDirectorySearch() override {
    dropPrepared();
    clear();
  }
  DiskDirectorySearch(const DiskDirectorySearch&) = delete;
  DiskDirectorySearch& operator=(const DiskDirectorySearch&) = delete;

  bool prepareDirectory(const std::string& directory) override;
  void enterDirectory(const std::string& directory) override;
  std::optional<std::string> listingOf(const std::string& directory) override;
  void leaveDirectory() override {
    dropPrepared();
    clear();
  }
  void reportDates(FileDateSource source) override {
    if (source == source_) return;
    dropPrepared();
    clear();
    source_ = source;
  }
  void keepTimeSpread() override { keepSpread_ = true; }
  std::optional<TimeSpread> timeSpread() const override {
    if (directoryFd_ < 0 || !keepSpread_) return std::nullopt;
    return spread_;
  }
  std::optional<FoundFile> find(std::string_view name) override;
  bool foundBefore() const override { return foundBefore_; }
  int listingError() const override { return error_; }
  void forEachRegularFile(const std::function<void(std::string_view name)>& visit) override;

 private:
  enum class State : std::uint8_t { unknown, regular, absent };
  static constexpr std::int32_t kUnresolved = -2;
  static constexpr std::int32_t kNone = -1;

  // One visible directory entry; its name lives in names_ (original bytes)
  // and lowered_ (ASCII lower case) at the same offset, NUL-terminated in
  // names_ so that statx can take it directly.
  struct Entry {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
    State state = State::unknown;
    // The count of enterDirectory calls at which find() last returned the
    // entry: in the padding before `file`, so free.
    std::uint32_t foundAtEntry = 0;
    FoundFile file;
  };
  static_assert(sizeof(Entry) == 16 + sizeof(FoundFile), "an entry stays as large as it was");
  // The entries whose names are equal but for ASCII case, as the slice
  // members_[first, first + count) in byte order; `found` remembers the
  // answer of the first exact lookup. The key, the lowered name, is kept
  // here too, so that a lookup compares it without visiting the entries.
  struct Group {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    std::int32_t found = kUnresolved;
    std::uint32_t keyOffset = 0;
    std::uint32_t keyLength = 0;
  };
  // One slot of the name table: the key's hash and its group, or empty.
  static constexpr std::uint32_t kEmptySlot = std::numeric_limits<std::uint32_t>::max();
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t group = kEmptySlot;
  };

  void clear();
  // Whether this search's tables were read from the directory `now` stamps.
  bool listed(const DirectoryStamp& now) const {
    return directoryFd_ >= 0 && sameDirectory(stamp_, now);
  }
  // Whether they still are what listing that directory again would give.
  bool holds(const DirectoryStamp& now) const {
    return listed(now) && settled_ && sameTime(stamp_.modified, now.modified) && sameTime(stamp_.changed, now.changed);
  }
  // Lists `directory` into this search's tables: the work of entering it.
  void listDirectory(const std::string& directory);
  // Takes over the tables of `other`, which gets this one's.
  void swapTables(DiskDirectorySearch& other) noexcept;
  // A directory named by prepareDirectory, being listed into a search of
  // its own by another thread until enterDirectory takes its tables over.
  struct Prepared {
    DirectoryStamp stamp;  // as prepareDirectory found it
    std::unique_ptr<DiskDirectorySearch> search;
    std::future<void> listing;
  };
  // The prepared directory that `now` stamps, waited for; the ones before
  // it are dropped when `dropEarlier` (areas go on in their order, so those
  // are never entered now). Null when none is.
  DiskDirectorySearch* preparedFor(const DirectoryStamp& now, bool dropEarlier);
  // Whether another directory may be prepared beside those that are.
  bool hasRoomToPrepare() const;
  // Waits for every prepared directory and forgets them.
  void dropPrepared() noexcept;
  void buildIndex();
  std::string_view nameOf(std::uint32_t entry) const {
    return {names_.data() + entries_[entry].offset, entries_[entry].length};
  }
  std::string_view keyOf(const Group& group) const { return {lowered_.data() + group.keyOffset, group.keyLength}; }
  static std::uint32_t hashOf(std::string_view key) {
    return static_cast<std::uint32_t>(std::hash<std::string_view>{}(key));
  }
  std::int32_t groupOfKey(std::string_view key, std::uint32_t hash) const;
  bool isRegular(std::uint32_t entry);
  void setState(Entry& item, const EntryStat& stat);
  void statAllEntries();
  std::int32_t firstRegular(const Group& group);
  std::int32_t findExact(std::string_view name);
  std::int32_t findPattern(std::string_view pattern);

  DirectorySearchWork* work_ = nullptr;
  FileDateSource source_ = FileDateSource::created;
  int directoryFd_ = -1;
  bool keepSpread_ = false;
  TimeSpread spread_;  // of the entries stat'ed so far, when kept
  std::uint32_t enteredCount_ = 0;  // enterDirectory calls, for Entry::foundAtEntry
  bool foundBefore_ = false;
  DirectoryStamp stamp_;
  bool settled_ = false;  // the directory had not changed for a while when listed
  int error_ = 0;         // listingError()
  std::string names_;
  std::string lowered_;
  std::vector<Entry> entries_;
  std::vector<Group> groups_;
  std::vector<std::uint32_t> members_;
  // The groups by key: open addressing with linear probing in a table of a
  // power of two slots, at most half of them used. The registration pass
  // looks up every listed name here; a node-based map cost a chain of cache
  // misses per lookup, several times this table's one or two.
  std::vector<Slot> slots_;
  // Groups in folded name order, built on the first wildcard only: most
  // listings name their files exactly and never need it.
  std::vector<std::uint32_t> ordered_;
  bool orderedBuilt_ = false;
  std::unordered_map<std::string, std::int32_t> patterns_;
  // In the order prepareDirectory named them.
  std::vector<Prepared> prepared_;  // a few: taken from the front
};

void DiskDirectorySearch::clear() {
  if (directoryFd_ >= 0) ::close(directoryFd_);
  directoryFd_ = -1;
  settled_ = false;
  spread_ = TimeSpread{};
  error_ = 0;
  // Swapping with empty containers gives the memory back: a board's next
  // area may be far smaller than this one.
  std::string().swap(names_);
  std::string().swap(lowered_);
  std::vector<Entry>().swap(entries_);
  std::vector<Group>().swap(groups_);
  std::vector<std::uint32_t>().swap(members_);
  std::vector<Slot>().swap(slots_);
  std::vector<std::uint32_t>().swap(ordered_);
  orderedBuilt_ = false;
  std::unordered_map<std::string, std::int32_t>().swap(patterns_);
}

bool DiskDirectorySearch::prepareDirectory(const std::string& directory) {
  std::optional<DirectoryStamp> now = stampOf(directory);
  // A directory that cannot be listed is not worth a thread: entering it
  // finds out as quickly.
  if (!now) return hasRoomToPrepare();
  // Areas that share their directory come one after another: the one
  // entered now is kept for the next, not listed again, and one prepared
  // already is not prepared twice.
  const bool known = holds(*now) || std::any_of(prepared_.begin(), prepared_.end(), [&](const Prepared& p) {
                       return sameDirectory(p.stamp, *now);
                     });
  if (known) return hasRoomToPrepare();
  if (!hasRoomToPrepare()) return false;
  // No memory to note it, or no thread to be had: the directory is listed
  // when it is entered.
  try {
    prepared_.emplace_back();
    prepared_.back().search.reset(new DiskDirectorySearch(work_, source_));
    prepared_.back().search->keepSpread_ = keepSpread_;
  } catch (const std::exception&) {
    if (!prepared_.empty() && !prepared_.back().search) prepared_.pop_back();
    return false;
  }
  Prepared& prepared = prepared_.back();
  prepared.stamp = *now;
  DiskDirectorySearch* target = prepared.search.get();
  try {
    prepared.listing = std::async(std::launch::async, [target, directory] { target->listDirectory(directory); });
  } catch (const std::exception&) {
    prepared_.pop_back();
    return false;
  }
  return hasRoomToPrepare();
}

bool DiskDirectorySearch::hasRoomToPrepare() const {
  off_t bytes = 0;
  for (const Prepared& p : prepared_) bytes += p.stamp.size;
  return prepared_.size() < kMaxPreparedDirectories && bytes < kPreparedDirectoryBytes;
}

DiskDirectorySearch* DiskDirectorySearch::preparedFor(const DirectoryStamp& now, bool dropEarlier) {
  auto match = std::find_if(prepared_.begin(), prepared_.end(),
                            [&](const Prepared& p) { return sameDirectory(p.stamp, now); });
  if (match == prepared_.end()) return nullptr;
  match->listing.wait();
  if (dropEarlier) {
    for (auto it = prepared_.begin(); it != match; ++it) it->listing.wait();
    match = prepared_.erase(prepared_.begin(), match);
  }
  return match->search->listed(now) ? match->search.get() : nullptr;
}

void DiskDirectorySearch::dropPrepared() noexcept {
  for (Prepared& p : prepared_)
    if (p.listing.valid()) p.listing.wait();
  prepared_.clear();
}

void DiskDirectorySearch::swapTables(DiskDirectorySearch& other) noexcept {
  std::swap(directoryFd_, other.directoryFd_);
  std::swap(stamp_, other.stamp_);
  std::swap(settled_, other.settled_);
  std::swap(spread_, other.spread_);
  std::swap(error_, other.error_);
  names_.swap(other.names_);
  lowered_.swap(other.lowered_);
  entries_.swap(other.entries_);
  groups_.swap(other.groups_);
  members_.swap(other.members_);
  slots_.swap(other.slots_);
  ordered_.swap(other.ordered_);
  std::swap(orderedBuilt_, other.orderedBuilt_);
  patterns_.swap(other.patterns_);
}

std::optional<std::string> DiskDirectorySearch::listingOf(const std::string& directory) {
  std::optional<DirectoryStamp> now = stampOf(directory);
  DiskDirectorySearch* listing = nullptr;
  if (now && holds(*now)) {
    listing = this;
  } else if (now) {
    // enterDirectory takes the same listing next.
    listing = preparedFor(*now, false);
  }
  if (listing == nullptr) return findListing(directory);
  // The search's own rules are findListing's: any case, regular files only
  // (a link counts as what it leads to), the first spelling in byte order.
  std::int32_t entry = listing->findExact("FILES.BBS");
  if (entry < 0) return std::nullopt;
  std::string path = directory;
  if (path.back() != '/') path.push_back('/');
  path.append(listing->nameOf(static_cast<std::uint32_t>(entry)));
  return path;
}

void DiskDirectorySearch::enterDirectory(const std::string& directory) {
  // The directory is known by what it is, not by how the area spells its
  // path: "FILES\A", "files/a/" and a link to it are one listing.
  std::optional<DirectoryStamp> now = stampOf(directory);
  // Files found while the directory was entered before are not found
  // before now (0 is no entry's).
  if (++enteredCount_ == 0) ++enteredCount_;
  if (now && holds(*now)) return;
  if (now && preparedFor(*now, true) != nullptr) {
    Prepared prepared = std::move(prepared_.front());
    prepared_.erase(prepared_.begin());
    // Rethrows what the listing threw (no memory): as if listed here.
    prepared.listing.get();
    clear();
    swapTables(*prepared.search);
    return;
  }
  clear();
  listDirectory(directory);
}

void DiskDirectorySearch::listDirectory(const std::string& directory) {
  if (directory.empty() || directory.find('\0') != std::string::npos) {
    error_ = ENOENT;
    return;
  }
  struct timespec started {};
  ::clock_gettime(CLOCK_REALTIME, &started);
  int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error_ = errno;
    return;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    error_ = errno;
    ::close(fd);
    return;
  }
  // The lookups later go through this descriptor, so they stay in the
  // directory that was listed; the listing itself takes a copy.
  int listingFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  DIR* dir = listingFd >= 0 ? ::fdopendir(listingFd) : nullptr;
  if (dir == nullptr) {
    error_ = errno;
    if (listingFd >= 0) ::close(listingFd);
    ::close(fd);
    return;
  }
  directoryFd_ = fd;
  stamp_ = stampOf(info);
  settled_ = info.st_mtim.tv_sec + kSettledSeconds < started.tv_sec;
  if (work_ != nullptr) ++work_->listings;
  constexpr std::size_t kMaxArena = std::numeric_limits<std::uint32_t>::max();
  for (;;) {
    errno = 0;
    const struct dirent* item = ::readdir(dir);
    if (item == nullptr) {
      // The end, or a read error: keep what was read, and say so.
      error_ = errno;
      break;
    }
    std::string_view name(item->d_name);
    // "." and ".." start with a dot as well.
    if (name.empty() || name.front() == '.' || skippedType(item->d_type)) continue;
    if (names_.size() + name.size() + 1 > kMaxArena || entries_.size() >= kMaxArena) {
      error_ = EOVERFLOW;
      break;
    }
    Entry entry;
    entry.offset = static_cast<std::uint32_t>(names_.size());
    entry.length = static_cast<std::uint32_t>(name.size());
    names_.append(name);
    names_.push_back('\0');
    entries_.push_back(entry);
  }
  ::closedir(dir);
  buildIndex();
  // Every entry's type, size and date are read now, in the directory's own
  // order, not one at a time as the listing names the files: the system
  // calls run back to back instead of between the filebase's work, which
  // pays for the few stats of files that no line names (docs/performance.md
  // has the measurement).
  statAllEntries();
}

void DiskDirectorySearch::setState(Entry& item, const EntryStat& stat) {
  // A link to nowhere or a loop is simply no file; a directory that may be
  // read but not searched (EACCES), or a failing disk, leaves it unknown.
  if (stat.error != 0 && stat.error != ENOENT && stat.error != ELOOP && stat.error != ENOTDIR &&
      error_ == 0)
    error_ = stat.error;
  std::optional<FoundFile> found = foundFile(stat);
  item.state = found ? State::regular : State::absent;
  if (!found) return;
  item.file = *found;
  // The listing and the copies of it that editors, the board and fsys leave
  // beside it (FILES.BAK, FILES.BBS.bak, ...) are rewritten where the
  // area's files are not: their times say nothing of how the files came.
  std::string_view lowered(lowered_.data() + item.offset, item.length);
  if (keepSpread_ && stat.born && !lowered.starts_with("files.b")) spread_.add(stat.birth, stat.write);
}

void DiskDirectorySearch::statAllEntries() {
  const std::size_t count = entries_.size();
  const std::size_t slices = sliceCount(count, kMaxStatThreads, kEntriesPerStatThread);
  if (slices < 2) {
    for (std::uint32_t entry = 0; entry < count; ++entry) isRegular(entry);
    return;
  }
  // Each thread fills its own slice; the dates are made here afterwards,
  // since the local-time conversion serialises on the time zone's lock.
  std::unique_ptr<EntryStat[]> stats(new EntryStat[count]);
  const int fd = directoryFd_;
  inSlices(count, slices, [&](std::size_t, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) stats[i] = statEntry(fd, names_.data() + entries_[i].offset, source_);
  });
  for (std::size_t i = 0; i < count; ++i) setState(entries_[i], stats[i]);
}

void DiskDirectorySearch::buildIndex() {
  lowered_ = asciiLowerCopy(names_);
  std::size_t tableSize = 8;
  while (tableSize < 2 * entries_.size()) tableSize *= 2;
  slots_.assign(tableSize, Slot{});
  std::vector<std::uint32_t> groupOf(entries_.size());
  for (std::uint32_t i = 0; i < entries_.size(); ++i) {
    std::string_view key(lowered_.data() + entries_[i].offset, entries_[i].length);
    std::uint32_t hash = hashOf(key);
    std::int32_t known = groupOfKey(key, hash);
    if (known < 0) {
      known = static_cast<std::int32_t>(groups_.size());
      Group group;
      group.keyOffset = entries_[i].offset;
      group.keyLength = entries_[i].length;
      groups_.push_back(group);
      std::size_t slot = hash & (slots_.size() - 1);
      while (slots_[slot].group != kEmptySlot) slot = (slot + 1) & (slots_.size() - 1);
      slots_[slot] = Slot{hash, static_cast<std::uint32_t>(known)};
    }
    groupOf[i] = static_cast<std::uint32_t>(known);
    ++groups_[groupOf[i]].count;
  }
  // Lay the groups out one after another in members_ (a counting sort), then
  // put each group of more than one spelling in byte order.
  std::uint32_t next = 0;
  for (Group& group : groups_) {
    group.first = next;
    next += group.count;
  }
  members_.resize(entries_.size());
  std::vector<std::uint32_t> filled(groups_.size(), 0);
  for (std::uint32_t i = 0; i < entries_.size(); ++i) {
    Group& group = groups_[groupOf[i]];
    members_[group.first + filled[groupOf[i]]++] = i;
  }
  for (const Group& group : groups_) {
    if (group.count < 2) continue;
    auto begin = members_.begin() + static_cast<std::ptrdiff_t>(group.first);
    std::sort(begin, begin + static_cast<std::ptrdiff_t>(group.count),
              [this](std::uint32_t a, std::uint32_t b) { return bytesBefore(nameOf(a), nameOf(b)); });
  }
}

bool DiskDirectorySearch::isRegular(std::uint32_t entry) {
  Entry& item = entries_[entry];
  if (item.state == State::unknown) {
    setState(item, statEntry(directoryFd_, names_.data() + item.offset, source_));
  }
  return item.state == State::regular;
}

std::int32_t DiskDirectorySearch::firstRegular(const Group& group) {
  for (std::uint32_t i = 0; i < group.count; ++i) {
    std::uint32_t entry = members_[group.first + i];
    if (isRegular(entry)) return static_cast<std::int32_t>(entry);
  }
  return kNone;
}

std::int32_t DiskDirectorySearch::groupOfKey(std::string_view key, std::uint32_t hash) const {
  if (slots_.empty()) return kNone;
  for (std::size_t slot = hash & (slots_.size() - 1);; slot = (slot + 1) & (slots_.size() - 1)) {
    const Slot& candidate = slots_[slot];
    if (candidate.group == kEmptySlot) return kNone;
    if (candidate.hash == hash && keyOf(groups_[candidate.group]) == key)
      return static_cast<std::int32_t>(candidate.group);
  }
}

std::int32_t DiskDirectorySearch::findExact(std::string_view name) {
  std::string key = asciiLowerCopy(name);
  std::int32_t known = groupOfKey(key, hashOf(key));
  if (known < 0) return kNone;
  Group& group = groups_[static_cast<std::uint32_t>(known)];
  if (group.found == kUnresolved) group.found = firstRegular(group);
  return group.found;
}

std::int32_t DiskDirectorySearch::findPattern(std::string_view pattern) {
  // Matching ignores case, so patterns equal but for case share one answer.
  std::string key = asciiLowerCopy(pattern);
  if (auto known = patterns_.find(key); known != patterns_.end()) return known->second;
  if (!orderedBuilt_) {
    ordered_.resize(groups_.size());
    for (std::uint32_t i = 0; i < ordered_.size(); ++i) ordered_[i] = i;
    std::sort(ordered_.begin(), ordered_.end(), [this](std::uint32_t a, std::uint32_t b) {
      return compareFolded(keyOf(groups_[a]), keyOf(groups_[b])) < 0;
    });
    orderedBuilt_ = true;
  }
  // Only names that begin with the pattern's letters before its first
  // wildcard can match, and in folded order they stand together: the search
  // starts at the first of them and ends behind the last. A pattern that
  // begins with a wildcard tries every name.
  std::string_view literal(key.data(), std::min(key.find_first_of("*?"), key.size()));
  auto from = std::lower_bound(ordered_.begin(), ordered_.end(), literal, [this](std::uint32_t g, std::string_view p) {
    return compareFolded(keyOf(groups_[g]), p) < 0;
  });
  // What every match has besides: the letters after the last wildcard at
  // its end, and as many characters as the pattern has other than "*" (no
  // more, without a "*"). Names that lack them are passed over with a
  // comparison or two instead of a match.
  const std::size_t lastWildcard = key.find_last_of("*?");
  const std::string_view ending = std::string_view(key).substr(lastWildcard + 1);
  const bool anyLength = key.find('*') != std::string::npos;
  const std::size_t stars = static_cast<std::size_t>(std::count(key.begin(), key.end(), '*'));
  const std::size_t leastLength = key.size() - stars;
  std::int32_t result = kNone;
  std::uint64_t tried = 0;
  for (auto it = from; it != ordered_.end(); ++it) {
    const Group& group = groups_[*it];
    std::string_view name = keyOf(group);
    if (!name.starts_with(literal)) break;
    ++tried;
    if (name.size() < leastLength || (!anyLength && name.size() != leastLength) || !name.ends_with(ending)) continue;
    // All spellings of a group match alike; only the first regular one counts.
    if (!wildcardMatch(key, name)) continue;
    result = firstRegular(group);
    if (result != kNone) break;
  }
  if (work_ != nullptr) work_->namesMatched += tried;
  if (patterns_.size() < kMaxPatternsKept) patterns_.emplace(std::move(key), result);
  return result;
}

std::optional<FoundFile> DiskDirectorySearch::find(std::string_view name) {
  if (directoryFd_ < 0 || !acceptableName(name)) return std::nullopt;
  std::int32_t entry = hasWildcard(name) ? findPattern(name) : findExact(name);
  if (entry < 0) return std::nullopt;
  Entry& item = entries_[static_cast<std::uint32_t>(entry)];
  foundBefore_ = item.foundAtEntry == enteredCount_;
  item.foundAtEntry = enteredCount_;
  FoundFile found = item.file;
  found.name = nameOf(static_cast<std::uint32_t>(entry));
  return found;
}

void DiskDirectorySearch::forEachRegularFile(const std::function<void(std::string_view name)>& visit) {
  for (std::uint32_t entry = 0; entry < entries_.size(); ++entry)
    if (isRegular(entry)) visit(nameOf(entry));
}

}  // namespace

void TimeSpread::add(std::int64_t birth, std::int64_t write) {
  if (files++ == 0) {
    firstBirth = lastBirth = birth;
    firstWrite = lastWrite = write;
    return;
  }
  firstBirth = std::min(firstBirth, birth);
  lastBirth = std::max(lastBirth, birth);
  firstWrite = std::min(firstWrite, write);
  lastWrite = std::max(lastWrite, write);
}

std::optional<std::string> DirectorySearch::listingOf(const std::string& directory) { return findListing(directory); }

std::unique_ptr<DirectorySearch> makeDiskDirectorySearch(DirectorySearchWork* work) {
  return std::make_unique<DiskDirectorySearch>(work, FileDateSource::created);
}

}  // namespace tarvick
