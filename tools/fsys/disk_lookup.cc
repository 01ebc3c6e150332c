#include "disk_lookup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "board/name_match.h"

namespace tarvick::fsys_tool {
namespace {

// The type byte of an entry in DirectoryNames.
constexpr char kRegular = 'r';
constexpr char kNotRegular = 'n';
constexpr char kUnknown = '?';  // a link or an entry of unknown type: stat'ed when looked up

char lowered(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char raised(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::uint64_t foldedHash(std::string_view name) {
  std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a
  for (char c : name) {
    hash ^= static_cast<unsigned char>(lowered(c));
    hash *= 1099511628211ULL;
  }
  return hash;
}

bool sameFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lowered(a[i]) != lowered(b[i])) return false;
  return true;
}

std::string upperCopy(std::string_view text) {
  std::string copy(text);
  for (char& c : copy) c = raised(c);
  return copy;
}

bool hasWildcard(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

// A name that a stat can look up as the search would: no wildcard, no
// path, no hidden file. (A NUL ends the name a stat is given.)
bool statable(std::string_view name) {
  return !name.empty() && name.front() != '.' && name.find_first_of("*?/\\") == std::string_view::npos;
}

// Reading a directory and hashing its names costs about what a third of
// its entries' stats cost, and a directory file holds some 30 bytes an
// entry on the common file systems: the stats of a directory of D bytes
// come to the cost of reading it at about D / 100. Read at D / 256 (an
// eighth of the entries), a find of every file pays less than half a
// reading more than reading at once, and one of a few names never reads
// a large directory.
constexpr std::uint64_t kDirectoryBytesPerStat = 256;
constexpr std::uint64_t kLeastStatBudget = 8;

}  // namespace

DirectoryNames::~DirectoryNames() {
  if (fd_ >= 0) ::close(fd_);
}

char* DirectoryNames::entryAt(std::uint32_t offset) const {
  return chunks_[offset >> kChunkBits].get() + (offset & (kChunkBytes - 1));
}

std::string_view DirectoryNames::nameAt(std::uint32_t offset) const {
  const char* entry = entryAt(offset);
  return {entry + 2, static_cast<unsigned char>(entry[1])};
}

std::size_t DirectoryNames::slotOf(std::uint64_t hash) const {
  return static_cast<std::size_t>(((hash >> 32) * slots_.size()) >> 32);
}

bool DirectoryNames::read(const std::string& directory) {
  if (directory.empty() || directory.find('\0') != std::string::npos) return false;
  fd_ = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) return false;
  // The listing reads a copy of the descriptor; lookups go through fd_.
  const int listingFd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  DIR* dir = listingFd >= 0 ? ::fdopendir(listingFd) : nullptr;
  if (dir == nullptr) {
    if (listingFd >= 0) ::close(listingFd);
    return false;
  }
  std::uint32_t aRegularFile = 0;
  bool whole = true;
  for (;;) {
    errno = 0;
    const struct dirent* item = ::readdir(dir);
    if (item == nullptr) {
      whole = errno == 0;
      break;
    }
    const std::string_view name(item->d_name);
    // "." and ".." begin with a dot as well.
    if (name.empty() || name.front() == '.') continue;
    char type = kUnknown;
    switch (item->d_type) {
      case DT_REG: type = kRegular; break;
      case DT_LNK:
      case DT_UNKNOWN: type = kUnknown; break;
      default: type = kNotRegular; break;
    }
    if (type == kNotRegular) continue;
    const std::size_t bytes = name.size() + 3;
    if (chunks_.empty() || chunkUsed_.back() + bytes > kChunkBytes) {
      if (name.size() > std::numeric_limits<unsigned char>::max() || chunks_.size() + 1 >= kMostChunks) {
        whole = false;
        break;
      }
      chunks_.push_back(std::make_unique_for_overwrite<char[]>(kChunkBytes));
      chunkUsed_.push_back(0);
    }
    const auto offset = static_cast<std::uint32_t>(((chunks_.size() - 1) << kChunkBits) + chunkUsed_.back());
    char* entry = entryAt(offset);
    entry[0] = type;
    entry[1] = static_cast<char>(name.size());
    std::memcpy(entry + 2, name.data(), name.size());
    entry[2 + name.size()] = '\0';
    chunkUsed_.back() += static_cast<std::uint32_t>(bytes);
    if (type == kRegular && aRegularFile == 0) aRegularFile = offset + 1;
    ++entries_;
  }
  ::closedir(dir);
  if (!whole) return false;
  // Where a stat of a file fails (the directory may be read but not
  // searched), a stat of any name fails: the names say nothing then.
  if (aRegularFile != 0) {
    struct stat info {};
    if (::fstatat(fd_, entryAt(aRegularFile - 1) + 2, &info, 0) != 0 || !S_ISREG(info.st_mode)) return false;
  }
  slots_.assign(entries_ + entries_ / 3 + 1, 0);
  // The entries of a chunk lie one after another: type, length, name, NUL.
  for (std::uint32_t chunk = 0; chunk < chunks_.size(); ++chunk) {
    for (std::uint32_t at = 0; at < chunkUsed_[chunk];) {
      const std::uint32_t offset = (chunk << kChunkBits) + at;
      const std::uint64_t hash = foldedHash(nameAt(offset));
      std::size_t slot = slotOf(hash);
      while (slots_[slot] != 0) slot = slot + 1 == slots_.size() ? 0 : slot + 1;
      slots_[slot] = (hash << 32) | (static_cast<std::uint64_t>(offset) + 1);
      at += 3U + static_cast<unsigned char>(entryAt(offset)[1]);
    }
  }
  return true;
}

bool DirectoryNames::resolve(std::uint32_t offset) {
  char& type = entryAt(offset)[0];
  if (type == kUnknown) {
    // A link counts as what it leads to; a broken one is no file.
    struct stat info {};
    type = ::fstatat(fd_, entryAt(offset) + 2, &info, 0) == 0 && S_ISREG(info.st_mode) ? kRegular
                                                                                             : kNotRegular;
  }
  return type == kRegular;
}

std::optional<std::string_view> DirectoryNames::find(std::string_view name) {
  if (slots_.empty()) return std::nullopt;
  const std::uint64_t hash = foldedHash(name);
  const std::uint64_t tag = hash & 0xFFFFFFFFU;
  // The spellings tried first, by rank: as given, in capitals, in small
  // letters; every other spelling ranks after them, in byte order.
  constexpr int kOther = 3;
  auto rankOf = [&](std::string_view entry) {
    if (entry == name) return 0;
    if (std::equal(entry.begin(), entry.end(), name.begin(), [](char e, char n) { return e == raised(n); })) return 1;
    if (std::equal(entry.begin(), entry.end(), name.begin(), [](char e, char n) { return e == lowered(n); })) return 2;
    return kOther;
  };
  std::optional<std::uint32_t> spelled;
  int spelledRank = kOther;
  std::optional<std::uint32_t> first;  // of the other spellings
  for (std::size_t slot = slotOf(hash); slots_[slot] != 0; slot = slot + 1 == slots_.size() ? 0 : slot + 1) {
    if (slots_[slot] >> 32 != tag) continue;
    const auto offset = static_cast<std::uint32_t>((slots_[slot] & 0xFFFFFFFFU) - 1);
    const std::string_view entry = nameAt(offset);
    if (!sameFolded(entry, name)) continue;
    const int rank = rankOf(entry);
    if (rank < kOther) {
      if (rank < spelledRank && resolve(offset)) {
        spelled = offset;
        spelledRank = rank;
      }
    } else if ((!first || entry < nameAt(*first)) && resolve(offset)) {
      first = offset;
    }
  }
  if (spelled) return nameAt(*spelled);
  if (first) return nameAt(*first);
  return std::nullopt;
}

void DiskLookup::enter(const std::string& directory) {
  if (entered_ && directory == directory_) return;
  directory_ = directory;
  entered_ = true;
  names_.reset();
  readTried_ = false;
  statsHere_ = 0;
  statBudget_ = kLeastStatBudget;
  struct stat info {};
  if (reading_ == Reading::kWhenWorthIt && ::stat(directory.c_str(), &info) == 0 && info.st_size > 0)
    statBudget_ = std::max(kLeastStatBudget, static_cast<std::uint64_t>(info.st_size) / kDirectoryBytesPerStat);
}

bool DiskLookup::readDirectory() {
  if (readTried_) return names_ != nullptr;
  readTried_ = true;
  if (reading_ == Reading::kNever) return false;
  auto names = std::make_unique<DirectoryNames>();
  if (!names->read(directory_)) return false;
  ++readings_;
  names_ = std::move(names);
  return true;
}

std::optional<std::string> DiskLookup::present(const std::string& directory, const std::string& name) {
  enter(directory);
  // A name holding a NUL is looked up as a stat sees it, cut at the NUL.
  const bool nul = name.find('\0') != std::string::npos;
  if (!nul && (reading_ == Reading::kAlways || statsHere_ >= statBudget_) && readDirectory())
    return fromNames(name);
  if (names_ && !nul) return fromNames(name);
  if (std::optional<std::string> found = byStats(name)) return found;
  // Not there as stored, in capitals or in small letters: another case
  // on disk, a pattern, or a file gone, which only the names tell.
  if (!nul && readDirectory()) return fromNames(name);
  return bySearch(name);
}

std::optional<std::string> DiskLookup::byStats(const std::string& name) {
  if (!statable(name)) return std::nullopt;
  for (const std::string& spelling : {name, upperCopy(name), asciiLowerCopy(name)}) {
    ++statsHere_;
    ++stats_;
    struct stat info {};
    if (::stat((directory_ + "/" + spelling).c_str(), &info) == 0 && S_ISREG(info.st_mode)) return spelling;
  }
  return std::nullopt;
}

std::optional<std::string> DiskLookup::fromNames(const std::string& name) {
  if (hasWildcard(name)) return bySearch(name);
  if (!statable(name)) return std::nullopt;
  std::optional<std::string_view> found = names_->find(name);
  if (!found) return std::nullopt;
  return std::string(*found);
}

std::optional<std::string> DiskLookup::bySearch(const std::string& name) {
  if (!search_) search_ = makeDiskDirectorySearch();
  if (!searching_ || searched_ != directory_) {
    search_->enterDirectory(directory_);
    searched_ = directory_;
    searching_ = true;
  }
  std::optional<FoundFile> found = search_->find(name);
  if (!found) return std::nullopt;
  return std::string(found->name);
}

}  // namespace tarvick::fsys_tool
