// The floor: the least work that stores a board's import, in the fastest
// durable form we could write, for bench/compare. It stores the rows a
// tarvick import of an empty filebase stores (same ids, same tables and
// indexes), with the same durable commit (write-ahead log, synchronous
// FULL, checkpoint at close), but it is free of the import's sequence of
// filebase calls:
//
//   - each area's file-system work (the directory listed once into a
//     case-folded table, the listing found in that table, read and parsed
//     once, the entries the listed lines need stat'ed by several threads,
//     the descriptions reflowed) runs on a thread while the rows of the
//     area before go into SQLite;
//   - every table is filled in id order, so that it only grows at its end;
//     the indexes are built once, after the load;
//   - each record gets its description in the same pass;
//   - rows go in 64 to a statement (OR FAIL, so that no statement keeps a
//     journal), and the log and the database are
//     written to the disk as they grow (sync_file_range), not all at the
//     sync of the commit;
//   - small directories are prepared up to eight areas ahead.
//
//   floor [--page-size N] TABLES_SQL INDEXES_SQL STAMP_SQL CACHE_SIZE   (run in the board)
//
// CACHE_SIZE is the page cache as PRAGMA cache_size takes it, the
// filebase's own; pages are 32 KiB, as a new filebase's, unless
// --page-size says otherwise.
//
// It is a yardstick, not a second importer: a listed name with a wildcard
// stops it with an error, and it only writes a fresh filebase.
#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <ctime>
#include <fstream>
#include <future>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "board/area_file.h"
#include "board/area_list.h"
#include "board/listing_fields.h"
#include "board/parameter_file.h"
#include "board/reflow.h"
#include "board/settings.h"
#include "board/text_reader.h"

namespace {

using tarvick::AreaRecord;

constexpr const char* kUploader = "System-Upload";
constexpr std::size_t kMaxSearchPathLength = 99;
constexpr unsigned kStatThreads = 4;
constexpr std::size_t kEntriesPerStatThread = 64;

[[noreturn]] void die(const std::string& what) {
  std::fprintf(stderr, "floor: %s\n", what.c_str());
  std::exit(1);
}

unsigned char lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

std::uint32_t hashFolded(std::string_view s) {
  std::uint32_t h = 2166136261u;
  for (char c : s) h = (h ^ lower(static_cast<unsigned char>(c))) * 16777619u;
  return h;
}

bool equalFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The file's date words as the filebase stores them.
void dateWords(std::time_t time, std::uint16_t& date, std::uint16_t& clock) {
  struct tm t {};
  long long year = 0;
  if (::localtime_r(&time, &t) == nullptr)
    year = time < 0 ? 0 : 9999;
  else
    year = t.tm_year + 1900LL;
  if (year < 1980) {
    date = static_cast<std::uint16_t>((80u << 9) | (1u << 5) | 1u);
    clock = 0;
  } else if (year > 2107) {
    date = static_cast<std::uint16_t>((79u << 9) | (12u << 5) | 31u);
    clock = static_cast<std::uint16_t>((23u << 11) | (59u << 5) | 29u);
  } else {
    date = static_cast<std::uint16_t>((((static_cast<unsigned>(year) - 1900u) & 0x7Fu) << 9) |
                                      (static_cast<unsigned>(t.tm_mon + 1) << 5) | static_cast<unsigned>(t.tm_mday));
    clock = static_cast<std::uint16_t>((static_cast<unsigned>(t.tm_hour) << 11) |
                                       (static_cast<unsigned>(t.tm_min) << 5) |
                                       (static_cast<unsigned>(std::min(t.tm_sec, 59)) / 2));
  }
}

// One directory, listed once: the names in one buffer, a folded hash table
// over them, and what statx said of the entries that were needed.
class Directory {
 public:
  struct Stat {
    bool done = false;
    bool regular = false;
    std::uint32_t size = 0;
    std::uint16_t date = 0;
    std::uint16_t clock = 0;
  };

  explicit Directory(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    DIR* dir = ::fdopendir(::fcntl(fd_, F_DUPFD_CLOEXEC, 0));
    if (dir == nullptr) return;
    while (const struct dirent* item = ::readdir(dir)) {
      std::string_view name(item->d_name);
      unsigned char type = item->d_type;
      if (name.empty() || name.front() == '.' || type == DT_DIR || type == DT_CHR || type == DT_BLK ||
          type == DT_FIFO || type == DT_SOCK)
        continue;
      offsets_.push_back(static_cast<std::uint32_t>(names_.size()));
      names_.append(name);
      names_.push_back('\0');
    }
    ::closedir(dir);
    offsets_.push_back(static_cast<std::uint32_t>(names_.size()));
    std::size_t count = offsets_.size() - 1;
    std::size_t size = 16;
    while (size < 2 * count) size *= 2;
    slots_.assign(size, kEmpty);
    next_.assign(count, kEmpty);
    stats_.resize(count);
    seconds_.resize(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      std::string_view key = name(i);
      std::size_t slot = hashFolded(key) & (size - 1);
      while (slots_[slot] != kEmpty && !equalFolded(name(slots_[slot]), key)) slot = (slot + 1) & (size - 1);
      if (slots_[slot] == kEmpty) {
        slots_[slot] = i;
        continue;
      }
      // Another spelling of a name already there: the chain in byte order.
      std::uint32_t* link = &slots_[slot];
      while (*link != kEmpty && name(*link) < key) link = &next_[*link];
      next_[i] = *link;
      *link = i;
    }
  }
  ~Directory() {
    if (fd_ >= 0) ::close(fd_);
  }
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;

  bool open() const { return fd_ >= 0; }
  std::string_view name(std::uint32_t entry) const {
    return {names_.data() + offsets_[entry], offsets_[entry + 1] - offsets_[entry] - 1};
  }
  // The spellings of `key`, first in byte order; kEmpty ends them.
  std::uint32_t first(std::string_view key) const {
    if (slots_.empty()) return kEmpty;
    std::size_t slot = hashFolded(key) & (slots_.size() - 1);
    while (slots_[slot] != kEmpty && !equalFolded(name(slots_[slot]), key)) slot = (slot + 1) & (slots_.size() - 1);
    return slots_[slot];
  }
  std::uint32_t next(std::uint32_t entry) const { return next_[entry]; }
  const Stat& stat(std::uint32_t entry) {
    if (!stats_[entry].done) statOne(entry);
    return stats_[entry];
  }
  // Stats every entry of the chains that start at `heads`, on several threads.
  void statChains(const std::vector<std::uint32_t>& heads) {
    std::vector<std::uint32_t> entries;
    entries.reserve(heads.size());
    for (std::uint32_t head : heads)
      for (std::uint32_t e = head; e != kEmpty; e = next_[e])
        if (!stats_[e].done) entries.push_back(e);
    unsigned threads = static_cast<unsigned>(std::min<std::size_t>(kStatThreads, entries.size() / kEntriesPerStatThread));
    if (threads < 2) {
      for (std::uint32_t e : entries) statOne(e);
      return;
    }
    std::vector<std::thread> pool;
    std::size_t slice = (entries.size() + threads - 1) / threads;
    for (unsigned t = 1; t < threads; ++t)
      pool.emplace_back([&, t] {
        for (std::size_t i = t * slice; i < std::min(entries.size(), (t + 1) * slice); ++i) statRaw(entries[i]);
      });
    for (std::size_t i = 0; i < std::min(entries.size(), slice); ++i) statRaw(entries[i]);
    for (std::thread& t : pool) t.join();
    // The local-time conversion takes the time zone's lock: done here, once.
    for (std::uint32_t e : entries) finish(e);
  }

  static constexpr std::uint32_t kEmpty = std::numeric_limits<std::uint32_t>::max();

 private:
  void statRaw(std::uint32_t entry) {
    struct statx info {};
    Stat& s = stats_[entry];
    s.done = true;
    if (::statx(fd_, names_.data() + offsets_[entry], AT_STATX_SYNC_AS_STAT,
                STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME, &info) != 0 ||
        (info.stx_mask & STATX_TYPE) == 0 || !S_ISREG(info.stx_mode))
      return;
    s.regular = true;
    s.size = info.stx_size > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(info.stx_size);
    seconds_[entry] = (info.stx_mask & STATX_BTIME) != 0 ? info.stx_btime.tv_sec : info.stx_mtime.tv_sec;
  }
  void finish(std::uint32_t entry) {
    if (stats_[entry].regular) dateWords(static_cast<std::time_t>(seconds_[entry]), stats_[entry].date, stats_[entry].clock);
  }
  void statOne(std::uint32_t entry) {
    statRaw(entry);
    finish(entry);
  }

  int fd_ = -1;
  std::string names_;
  std::vector<std::uint32_t> offsets_;
  std::vector<std::uint32_t> slots_;
  std::vector<std::uint32_t> next_;
  std::vector<Stat> stats_;
  std::vector<std::int64_t> seconds_;
};

// An area made ready for SQLite: its records in id order, names and
// descriptions in one buffer each.
struct PreparedArea {
  struct Record {
    std::uint32_t nameOffset, nameLength;
    std::uint32_t size;
    std::uint16_t date, clock;
    std::int32_t downloads;
    std::int64_t descriptionOffset = -1;
    std::uint32_t descriptionLength = 0;
  };
  std::string path;
  std::string names;
  std::string descriptions;
  std::vector<Record> records;
};

struct Line {
  std::string name;
  std::int32_t downloads;
  std::uint32_t head;  // the name's spellings in the directory
  std::string description;
};

PreparedArea prepare(const tarvick::Settings& settings, const AreaRecord& area) {
  PreparedArea prepared;
  prepared.path = area.downloadPath;
  const std::string& board = area.downloadPath;
  if (board.empty()) return prepared;
  std::string listingText = board + (board.back() == '\\' ? "" : "\\") + "FILES.BBS";
  if (listingText.size() > tarvick::kMaxPathLength) return prepared;
  std::string local = board;
  std::replace(local.begin(), local.end(), '\\', '/');
  Directory directory(local);
  if (!directory.open()) return prepared;
  std::optional<std::string> listing;
  for (std::uint32_t e = directory.first("FILES.BBS"); e != Directory::kEmpty; e = directory.next(e))
    if (directory.stat(e).regular) {
      listing = (local.back() == '/' ? local : local + "/") + std::string(directory.name(e));
      break;
    }
  tarvick::TextReader reader(tarvick::kListingLineCapacity);
  if (!listing || !reader.open(*listing)) return prepared;

  const std::size_t searchPrefix = board.size() + (board.back() == '\\' ? 0 : 1);
  std::vector<Line> lines;
  std::vector<std::uint32_t> heads;
  std::string line;
  while (reader.readLine(line)) {
    std::string name = tarvick::listingFileName(line, settings);
    if (name.empty() || name.front() == '.' || name.find_first_of("/\\") != std::string::npos) continue;
    if (name.find_first_of("*?") != std::string::npos) die("a listed name has a wildcard: " + name);
    if (searchPrefix + name.size() > kMaxSearchPathLength) continue;
    std::uint32_t head = directory.first(name);
    if (head == Directory::kEmpty) continue;
    heads.push_back(head);
    lines.push_back(Line{std::move(name), tarvick::listingDownloadCount(line, settings), head,
                         std::string(tarvick::listingDescription(line, settings))});
  }
  directory.statChains(heads);

  // Records in line order; a description goes to the latest record of its
  // name, so a name listed twice describes only its second record.
  std::unordered_map<std::string_view, std::size_t> latest;
  std::vector<std::size_t> recordOfLine(lines.size(), std::numeric_limits<std::size_t>::max());
  prepared.records.reserve(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line& l = lines[i];
    const Directory::Stat* found = nullptr;
    for (std::uint32_t e = l.head; e != Directory::kEmpty; e = directory.next(e))
      if (directory.stat(e).regular) {
        found = &directory.stat(e);
        break;
      }
    if (found == nullptr) continue;
    PreparedArea::Record r{static_cast<std::uint32_t>(prepared.names.size()),
                           static_cast<std::uint32_t>(l.name.size()), found->size, found->date, found->clock,
                           l.downloads};
    prepared.names.append(l.name);
    recordOfLine[i] = prepared.records.size();
    prepared.records.push_back(r);
  }
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (recordOfLine[i] != std::numeric_limits<std::size_t>::max()) latest[lines[i].name] = recordOfLine[i];
  for (const Line& l : lines) {
    auto it = latest.find(l.name);
    if (it == latest.end()) continue;
    std::string text = tarvick::reflowDescription(l.description);
    PreparedArea::Record& r = prepared.records[it->second];
    r.descriptionOffset = static_cast<std::int64_t>(prepared.descriptions.size());
    r.descriptionLength = static_cast<std::uint32_t>(text.size());
    prepared.descriptions.append(text);
  }
  return prepared;
}

std::string readFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) die(std::string("cannot read ") + path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Starts the writing of the file `path` names to the disk, through the
// descriptor this process has on it (one of our own, once closed, would
// drop SQLite's locks).
void startWriteback(const char* path) {
  struct stat target {};
  if (::stat(path, &target) != 0) return;
  DIR* fds = ::opendir("/proc/self/fd");
  if (fds == nullptr) return;
  while (const struct dirent* item = ::readdir(fds)) {
    if (item->d_name[0] < '0' || item->d_name[0] > '9') continue;
    const int fd = std::atoi(item->d_name);
    struct stat info {};
    if (fd != ::dirfd(fds) && ::fstat(fd, &info) == 0 && info.st_dev == target.st_dev &&
        info.st_ino == target.st_ino) {
      (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
      break;
    }
  }
  ::closedir(fds);
}

// Rows of one table, 64 to a statement.
class Rows {
 public:
  static constexpr std::size_t kPerStatement = 64;
  Rows(sqlite3* db, const std::string& head, int columns) : db_(db), columns_(columns) {
    std::string row = "(";
    for (int c = 0; c < columns; ++c) row += c ? ", ?" : "?";
    row += ")";
    std::string many = head + " VALUES " + row;
    for (std::size_t r = 1; r < kPerStatement; ++r) many += ", " + row;
    if (sqlite3_prepare_v3(db, many.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &many_, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v3(db, (head + " VALUES " + row).c_str(), -1, SQLITE_PREPARE_PERSISTENT, &one_, nullptr) !=
            SQLITE_OK)
      die(std::string("prepare: ") + sqlite3_errmsg(db));
  }
  ~Rows() {
    sqlite3_finalize(many_);
    sqlite3_finalize(one_);
  }
  Rows(const Rows&) = delete;
  Rows& operator=(const Rows&) = delete;

  // Inserts rows 0 to count - 1; bindRow(statement, firstParameter, row)
  // binds one.
  template <typename BindRow>
  void insert(std::size_t count, BindRow bindRow) {
    std::size_t r = 0;
    for (; r + kPerStatement <= count; r += kPerStatement) {
      for (std::size_t k = 0; k < kPerStatement; ++k) bindRow(many_, static_cast<int>(k) * columns_ + 1, r + k);
      step(many_);
    }
    for (; r < count; ++r) {
      bindRow(one_, 1, r);
      step(one_);
    }
  }

 private:
  void step(sqlite3_stmt* s) {
    if (sqlite3_step(s) != SQLITE_DONE) die(std::string("insert: ") + sqlite3_errmsg(db_));
    sqlite3_reset(s);
  }
  sqlite3* db_;
  int columns_;
  sqlite3_stmt* many_ = nullptr;
  sqlite3_stmt* one_ = nullptr;
};

class Db {
 public:
  Db() {
    if (sqlite3_open_v2("filebase.db", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK)
      fail("open");
  }
  ~Db() { sqlite3_close(db_); }
  sqlite3* get() const { return db_; }
  void exec(const std::string& sql) {
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) fail(sql.substr(0, 60));
  }
  sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK) fail(sql);
    return s;
  }
  void step(sqlite3_stmt* s) {
    if (sqlite3_step(s) != SQLITE_DONE) fail("insert");
    sqlite3_reset(s);
  }
  [[noreturn]] void fail(const std::string& what) { die(what + ": " + sqlite3_errmsg(db_)); }

 private:
  sqlite3* db_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  int pageSize = 32768;
  int arg = 1;
  if (argc > 2 && std::strcmp(argv[1], "--page-size") == 0) {
    pageSize = std::atoi(argv[2]);
    arg = 3;
  }
  if (argc - arg != 4) {
    std::fputs("usage: floor [--page-size N] TABLES_SQL INDEXES_SQL STAMP_SQL CACHE_SIZE\n", stderr);
    return 2;
  }
  const std::string tables = readFile(argv[arg]), indexes = readFile(argv[arg + 1]), stamp = readFile(argv[arg + 2]);
  std::FILE* quiet = std::fopen("/dev/null", "w");
  tarvick::Settings settings;
  tarvick::AreaList areas;
  if (!tarvick::readParameterFile(tarvick::kDefaultParameterFilePath, settings, quiet).ok() ||
      !tarvick::readAreaFile(tarvick::kDefaultAreaFilePath, areas, quiet).ok())
    die("cannot read the board's configuration");

  sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  Db db;
  db.exec("PRAGMA page_size = " + std::to_string(pageSize));
  db.exec("PRAGMA journal_mode = WAL");
  db.exec("PRAGMA synchronous = FULL; PRAGMA cache_size = " + std::to_string(std::atoi(argv[arg + 3])) +
          "; PRAGMA temp_store = FILE");
  db.exec("BEGIN IMMEDIATE");
  db.exec(tables);
  sqlite3_stmt* path = db.prepare("INSERT INTO paths (path_index, path) VALUES (?1, ?2)");
  Rows files(db.get(),
             "INSERT OR FAIL INTO files (id, name, area, path_index, uploader, date_word, time_word, size, downloads, "
             "downloadable, listed)",
             11);
  // OR FAIL: SQLite keeps no journal of each statement.
  Rows entries(db.get(), "INSERT OR FAIL INTO index_entries (id, name, area, date_word, time_word, file_id)", 6);
  Rows descriptions(db.get(), "INSERT OR FAIL INTO descriptions (file_id, description)", 2);

  // The next areas are made ready while area i goes into SQLite: as many
  // as eight while their directories are small, one when they are large.
  std::deque<std::future<PreparedArea>> next;
  std::size_t started = 0;
  auto directoryBytes = [&](std::size_t a) {
    std::string local = areas[a].downloadPath;
    std::replace(local.begin(), local.end(), '\\', '/');
    struct stat info {};
    return !local.empty() && ::stat(local.c_str(), &info) == 0 ? info.st_size : off_t{0};
  };
  off_t inFlight = 0;
  std::deque<off_t> sizes;
  auto startMore = [&] {
    while (started < areas.size() && (next.empty() || (next.size() < 8 && inFlight < (off_t{1} << 20)))) {
      sizes.push_back(directoryBytes(started));
      inFlight += sizes.back();
      next.push_back(std::async(std::launch::async, prepare, std::cref(settings), std::cref(areas[started++])));
    }
  };
  std::int64_t id = 0;
  for (std::size_t i = 0; i < areas.size(); ++i) {
    startMore();
    PreparedArea area = next.front().get();
    next.pop_front();
    inFlight -= sizes.front();
    sizes.pop_front();
    startMore();
    const int pathIndex = static_cast<int>(i);
    sqlite3_bind_int(path, 1, pathIndex);
    sqlite3_bind_blob(path, 2, area.path.data(), static_cast<int>(area.path.size()), SQLITE_STATIC);
    db.step(path);
    const std::int64_t first = id + 1;
    const auto blob = [&](sqlite3_stmt* s, int p, std::uint32_t offset, std::uint32_t length) {
      sqlite3_bind_blob(s, p, area.names.data() + offset, static_cast<int>(length), SQLITE_STATIC);
    };
    files.insert(area.records.size(), [&](sqlite3_stmt* s, int p, std::size_t r) {
      const PreparedArea::Record& rec = area.records[r];
      sqlite3_bind_int64(s, p, first + static_cast<std::int64_t>(r));
      blob(s, p + 1, rec.nameOffset, rec.nameLength);
      sqlite3_bind_int(s, p + 2, pathIndex + 1);
      sqlite3_bind_int(s, p + 3, pathIndex);
      sqlite3_bind_blob(s, p + 4, kUploader, static_cast<int>(std::strlen(kUploader)), SQLITE_STATIC);
      sqlite3_bind_int(s, p + 5, rec.date);
      sqlite3_bind_int(s, p + 6, rec.clock);
      sqlite3_bind_int64(s, p + 7, rec.size);
      sqlite3_bind_int(s, p + 8, rec.downloads);
      sqlite3_bind_int(s, p + 9, 1);
      sqlite3_bind_int(s, p + 10, 1);
    });
    entries.insert(area.records.size(), [&](sqlite3_stmt* s, int p, std::size_t r) {
      const PreparedArea::Record& rec = area.records[r];
      sqlite3_bind_int64(s, p, first + static_cast<std::int64_t>(r));
      blob(s, p + 1, rec.nameOffset, rec.nameLength);
      sqlite3_bind_int(s, p + 2, pathIndex + 1);
      sqlite3_bind_int(s, p + 3, rec.date);
      sqlite3_bind_int(s, p + 4, rec.clock);
      sqlite3_bind_int64(s, p + 5, first + static_cast<std::int64_t>(r));
    });
    std::vector<std::size_t> described;
    for (std::size_t r = 0; r < area.records.size(); ++r)
      if (area.records[r].descriptionOffset >= 0) described.push_back(r);
    descriptions.insert(described.size(), [&](sqlite3_stmt* s, int p, std::size_t d) {
      const PreparedArea::Record& rec = area.records[described[d]];
      sqlite3_bind_int64(s, p, first + static_cast<std::int64_t>(described[d]));
      // An empty description is stored as an empty BLOB, not as NULL.
      sqlite3_bind_blob(s, p + 1, rec.descriptionLength ? area.descriptions.data() + rec.descriptionOffset : "",
                        static_cast<int>(rec.descriptionLength), SQLITE_STATIC);
    });
    id = first - 1 + static_cast<std::int64_t>(area.records.size());
    startWriteback("filebase.db-wal");
  }
  sqlite3_finalize(path);
  db.exec(indexes);
  db.exec(stamp);
  db.exec("COMMIT");
  std::fclose(quiet);
  return 0;
}
