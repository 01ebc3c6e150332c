// fsys toss: the files a file echo sends, each with its TIC file in the
// mailer's inbound directory, checked and put into the area whose TAG
// names the echo: moved into its download directory, registered as the
// import registers a file, given its line in the area's FILES.BBS through
// the in-place editor, and the TIC removed last. What is wrong goes to the
// bad directory with a reason file beside it; a TIC whose file has not
// arrived waits, up to --hold hours.
//
// The order is what makes a killed run harmless: the file is moved, then
// registered (the whole run's changes in one transaction of the upkeep
// writer), then listed, and only then is its TIC removed. A run that finds
// a TIC whose file is no longer in the inbound directory but lies in the
// area with the TIC's CRC-32 and size takes up where the killed one
// stopped: it registers the file when the filebase lacks it, lists it, and
// removes the TIC. A move to bad writes the reason file first; a TIC left
// behind by a killed move follows the reason file that names it.
#include <CLI/CLI.hpp>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "archives/add_description.h"
#include "archives/archive_worker.h"
#include "archives/descript_ion.h"
#include "archives/diz_reader.h"
#include "board/area_file.h"
#include "board/directory_search.h"
#include "board/file_time.h"
#include "board/listing.h"
#include "board/listing_fields.h"
#include "board/name_match.h"
#include "board/words.h"
#include "board_config.h"
#include "board_files.h"
#include "command.h"
#include "commands/listing_refusals.h"
#include "echo/echo_links.h"
#include "echo/tic_file.h"
#include "file_replacer.h"
#include "fsys/date_word.h"
#include "fsys/filebase_reader.h"
#include "fsys/register_file.h"
#include "fsys/upkeep.h"
#include "listing/listing_edit.h"
#include "listing/listing_files_bbs.h"
#include "listing/listing_replace.h"
#include "sums/content_sums.h"
#include "text/display_text.h"
#include "text/json_text.h"
#include "text/table.h"

namespace tarvick::fsys_tool {
namespace {

namespace fs = std::filesystem;

struct TossOptions {
  std::string inbound;
  std::string bad;
  std::string passwords;
  bool insecure = false;
  bool dryRun = false;
  bool noReplace = false;
  double holdHours = 48;
  std::string descriptions = "tic";
  std::string format;
  std::size_t backups = 3;
};

enum class Outcome { kTossed, kBad, kWaiting, kFailed };

const char* outcomeWord(Outcome outcome) {
  switch (outcome) {
    case Outcome::kTossed: return "tossed";
    case Outcome::kBad: return "bad";
    case Outcome::kWaiting: return "waiting";
    case Outcome::kFailed: return "failed";
  }
  return "";
}

// One TIC of the inbound directory and what becomes of it.
struct Toss {
  std::string ticName;  // as on disk
  TicFile tic;
  Outcome outcome = Outcome::kWaiting;
  std::string reason;  // bad, waiting, failed: why
  std::optional<std::size_t> area;  // index into the area list
  std::string target;               // the name in the area
  std::optional<std::string> payload;  // its name in the inbound directory
  std::uint32_t crc = 0;
  std::uint64_t size = 0;
  // The file already lies in the area (a killed run moved it); registered
  // too when `registeredId` is set.
  bool resumed = false;
  std::optional<std::int64_t> registeredId;
  std::vector<fsys::FileRecord> replaced;  // records Replaces removes
  // Files a killed run replaced whose records it removed already: their
  // listing lines and files still go.
  std::vector<std::string> strays;
  std::optional<std::int64_t> sameNameId;  // the record of the same name it replaces
  std::string description;
  std::optional<fsys::FileRecord> record;  // as registered (or as it stands)
  std::string badName;  // the TIC's name in the bad directory
};

bool hasTicSuffix(std::string_view name) {
  return name.size() > 4 && asciiLowerCopy(name.substr(name.size() - 4)) == ".tic";
}

std::string hex8(std::uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

std::string errnoText() { return std::strerror(errno); }

bool syncDirectory(const std::string& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// Moves `from` to `to`: a rename on one file system (never over a file
// unless `over`); otherwise a copy to a hidden name beside `to`, synced,
// renamed into place, and only then the source removed. False with `error`.
bool moveFile(const std::string& from, const std::string& to, bool over, std::string& error) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), over ? 0 : RENAME_NOREPLACE) == 0) return true;
  if (errno == EINVAL && !over) {
    // A file system without RENAME_NOREPLACE: a link is never made over a file.
    if (::link(from.c_str(), to.c_str()) == 0) {
      ::unlink(from.c_str());
      return true;
    }
  }
  if (errno != EXDEV) {
    error = "cannot move " + from + " to " + to + ": " + errnoText();
    return false;
  }
  const fs::path target(to);
  std::string temporary = (target.parent_path() / (".fsys-toss-XXXXXX")).string();
  const int out = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (out < 0) {
    error = "cannot write in " + target.parent_path().string() + ": " + errnoText();
    return false;
  }
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  bool ok = in >= 0;
  std::vector<char> buffer(1 << 20);
  while (ok) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    for (ssize_t done = 0; ok && done < n;) {
      const ssize_t w = ::write(out, buffer.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      ok = w > 0;
      done += w > 0 ? w : 0;
    }
  }
  struct stat source {};
  if (ok && ::fstat(in, &source) == 0) {
    const struct timespec times[2] = {source.st_atim, source.st_mtim};
    ::futimens(out, times);
  }
  ok = ok && ::fsync(out) == 0;
  const std::string why = errnoText();
  if (in >= 0) ::close(in);
  ok = ::close(out) == 0 && ok;
  if (ok && !over && ::access(to.c_str(), F_OK) == 0) {
    errno = EEXIST;
    ok = false;
  }
  if (!ok || ::rename(temporary.c_str(), to.c_str()) != 0) {
    error = "cannot copy " + from + " to " + to + ": " + (ok ? errnoText() : why);
    ::unlink(temporary.c_str());
    return false;
  }
  syncDirectory(target.parent_path().string());
  if (::unlink(from.c_str()) != 0) {
    error = "copied " + from + " to " + to + " but cannot remove it: " + errnoText();
    return false;
  }
  return true;
}

// Writes `text` as the file `path`, through a temporary name, synced.
bool writeWhole(const std::string& path, const std::string& text, std::string& error) {
  const std::string temporary = path + ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    if (!out) {
      error = "cannot write " + temporary + ": " + errnoText();
      return false;
    }
  }
  const int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    error = "cannot write " + path + ": " + errnoText();
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

// The names of one directory's regular files, by their ASCII lower case.
using FoldedDirectory = std::unordered_map<std::string, std::string>;

FoldedDirectory readDirectory(const std::string& directory) {
  FoldedDirectory names;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory, error)) {
    std::error_code typeError;
    if (!entry.is_regular_file(typeError)) continue;
    const std::string name = entry.path().filename().string();
    names.emplace(asciiLowerCopy(name), name);
  }
  return names;
}

// Names with an id each (a record's, or none), looked up by their ASCII
// lower case, in two blocks of bytes: an area of 100,000 files holds its
// names in a few MiB, where a map of strings would take ten times that.
class FoldedNames {
 public:
  struct Entry {
    std::uint32_t lower = 0, name = 0, length = 0;
    bool removed = false;
    std::int64_t id = 0;
  };

  void add(std::string_view name, std::int64_t id = 0) {
    Entry entry;
    entry.lower = static_cast<std::uint32_t>(lower_.size());
    entry.name = static_cast<std::uint32_t>(names_.size());
    entry.length = static_cast<std::uint32_t>(name.size());
    entry.id = id;
    lower_ += asciiLowerCopy(name);
    names_ += name;
    entries_.push_back(entry);
  }
  void sort() {
    std::stable_sort(entries_.begin(), entries_.end(),
                     [this](const Entry& a, const Entry& b) { return lowerOf(a) < lowerOf(b); });
  }
  std::string_view nameOf(const Entry& entry) const {
    return std::string_view(names_).substr(entry.name, entry.length);
  }
  // After sort(): the first entry of that lower-case name still there.
  const Entry* find(std::string_view lower) const {
    for (auto it = lowerBound(lower); it != entries_.end() && lowerOf(*it) == lower; ++it)
      if (!it->removed) return &*it;
    return nullptr;
  }
  void erase(std::string_view lower) {
    for (auto it = lowerBound(lower); it != entries_.end() && lowerOf(*it) == lower; ++it) it->removed = true;
  }
  // The entries a DOS wildcard matches, found from the letters before its
  // first wildcard: a pattern such as NODEDIFF.* looks at the names that
  // begin so, not at the whole area.
  template <typename Each>
  void forEachMatching(std::string_view pattern, Each each) const {
    const std::string prefix = asciiLowerCopy(pattern.substr(0, pattern.find_first_of("*?")));
    for (auto it = lowerBound(prefix); it != entries_.end() && lowerOf(*it).substr(0, prefix.size()) == prefix; ++it)
      if (!it->removed && wildcardMatch(pattern, nameOf(*it))) each(*it);
  }

 private:
  std::string_view lowerOf(const Entry& entry) const {
    return std::string_view(lower_).substr(entry.lower, entry.length);
  }
  std::vector<Entry>::iterator lowerBound(std::string_view lower) {
    return std::lower_bound(entries_.begin(), entries_.end(), lower,
                            [this](const Entry& e, std::string_view v) { return lowerOf(e) < v; });
  }
  std::vector<Entry>::const_iterator lowerBound(std::string_view lower) const {
    return std::lower_bound(entries_.begin(), entries_.end(), lower,
                            [this](const Entry& e, std::string_view v) { return lowerOf(e) < v; });
  }

  std::string lower_, names_;
  std::vector<Entry> entries_;
};

// The files of an area's directory as the import's search finds them,
// from the names toss has read once (no stat of each): for the check that
// the listing's columns fit, which asks only whether a name is a file.
class NamesSearch : public DirectorySearch {
 public:
  explicit NamesSearch(const FoldedNames& names) : names_(names) {}
  void enterDirectory(const std::string&) override {}
  std::optional<FoundFile> find(std::string_view name) override {
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string_view::npos)
      return std::nullopt;
    std::optional<FoundFile> found;
    auto take = [&](const FoldedNames::Entry& entry) {
      if (!found && names_.nameOf(entry).front() != '.') {
        found.emplace();
        found->name = names_.nameOf(entry);
      }
    };
    if (name.find_first_of("*?") != std::string_view::npos) {
      names_.forEachMatching(name, take);
    } else if (const FoldedNames::Entry* entry = names_.find(asciiLowerCopy(name))) {
      take(*entry);
    }
    return found;
  }
  bool foundBefore() const override { return false; }
  void forEachRegularFile(const std::function<void(std::string_view name)>& visit) override {
    names_.forEachMatching("*", [&](const FoldedNames::Entry& entry) {
      if (names_.nameOf(entry).front() != '.') visit(names_.nameOf(entry));
    });
  }

 private:
  const FoldedNames& names_;
};

// What a run knows of one area: its records' names (read once, without
// descriptions) and its directory's files.
struct AreaState {
  bool loaded = false;
  FoldedNames records;
  std::optional<FoldedNames> disk;
  std::set<std::string> planned;  // names tossed into it in this run
};

// The records a toss gives one listing: its own files, and those it
// removed, whose entries leave.
class TossedRecords : public ListingRecords {
 public:
  void add(const fsys::FileRecord& record) {
    added_[record.name.value_or("")].push_back(records_.size());
    records_.push_back(record);
  }
  void remove(const fsys::FileRecord& record) { removed_.emplace(record.name.value_or(""), record); }
  bool named(std::string_view name, std::vector<fsys::FileRecord>& records) override {
    records.clear();
    if (auto it = added_.find(std::string(name)); it != added_.end()) {
      for (std::size_t at : it->second) records.push_back(records_[at]);
    } else if (auto gone = removed_.find(std::string(name)); gone != removed_.end()) {
      records.push_back(gone->second);
    }
    return true;
  }
  bool forEach(const std::function<bool(const fsys::FileRecord&)>& row) override {
    for (const fsys::FileRecord& r : records_)
      if (!row(r)) return false;
    return true;
  }
  bool removes(std::string_view name) override {
    const std::string key(name);
    return removed_.count(key) && !added_.count(key);
  }

 private:
  std::vector<fsys::FileRecord> records_;
  std::unordered_map<std::string, std::vector<std::size_t>> added_;  // name: positions in records_
  std::unordered_map<std::string, fsys::FileRecord> removed_;
};

class TossRun {
 public:
  TossRun(Invocation& invocation, const TossOptions& options, bool dizFirst, bool dizAtAll)
      : invocation_(invocation), options_(options), dizFirst_(dizFirst), diz_(dizAtAll) {}

  int run() {
    std::string message;
    if (!config_.loadAreas(invocation_)) return fail(invocation_, config_.problem());
    if (!config_.hasAreas())
      return fail(invocation_, config_.problem() + "; fsys toss takes the areas and their TAG lines from it");
    if (!config_.loadParameters(invocation_)) return fail(invocation_, config_.problem());
    std::string why;
    std::optional<FilesBbsLayout> layout = filesBbsLayout(config_.settings(), why);
    if (!layout) return fail(invocation_, why);
    layout_ = *layout;
    if (!options_.insecure && !links_.read(options_.passwords, message)) return fail(invocation_, message);
    if (diz_ && !archivesReadable(message)) return fail(invocation_, message);
    inbound_ = options_.inbound;
    bad_ = options_.bad;
    std::error_code error;
    if (!fs::is_directory(inbound_, error))
      return fail(invocation_, "no inbound directory " + terminalText(inbound_));
    if (!options_.dryRun && !fs::is_directory(bad_, error) && !fs::create_directories(bad_, error))
      return fail(invocation_, "cannot make the bad directory " + terminalText(bad_) + ": " + error.message());
    inboundFiles_ = readDirectory(inbound_);
    for (const auto& [lower, name] : inboundFiles_)
      if (hasTicSuffix(name)) {
        Toss toss;
        toss.ticName = name;
        tosses_.push_back(std::move(toss));
      }
    std::sort(tosses_.begin(), tosses_.end(), [](const Toss& a, const Toss& b) { return a.ticName < b.ticName; });
    // The TICs a killed run was moving to bad follow their reason files.
    if (!options_.dryRun)
      for (Toss& toss : tosses_) finishBadMove(toss);
    // A note of what a toss replaced outlives its TIC only when a run was
    // killed between removing the two: it says nothing any more.
    if (!options_.dryRun)
      for (const auto& [lower, name] : inboundFiles_)
        if (name.front() == '.' && lower.size() > 10 && lower.substr(lower.size() - 9) == ".replaced" &&
            !inboundFiles_.count(lower.substr(1, lower.size() - 10)))
          ::unlink((fs::path(inbound_) / name).c_str());
    if (std::none_of(tosses_.begin(), tosses_.end(), [](const Toss& t) { return t.badName.empty(); }))
      return report();
    if (diz_) archives_ = std::make_unique<BoundedArchiveReader>(invocation_.archiveWorker, ArchiveBounds{});
    if (options_.dryRun) {
      reader_ = openFilebase(invocation_);
      if (!reader_) return kFailed;
    } else {
      writer_ = openUpkeepWriter(invocation_);
      if (!writer_) return kFailed;
    }
    for (Toss& toss : tosses_)
      if (toss.badName.empty() && !examine(toss)) return kFailed;
    if (!options_.dryRun) {
      if (!moveAndRegister()) return kFailed;
      editListings();
      finish();
    }
    return report();
  }

 private:
  // ---- deciding ----

  bool storageFailed(const std::string& what) {
    fail(invocation_, what + ": " + (writer_ ? writer_->error() : reader_->error()) +
                          "; the filebase was not changed");
    return false;
  }

  bool bad(Toss& toss, std::string reason) {
    toss.outcome = Outcome::kBad;
    toss.reason = std::move(reason);
    return true;
  }

  AreaState& stateOf(std::size_t index) { return areas_[index]; }

  bool loadArea(std::size_t index) {
    AreaState& state = stateOf(index);
    if (state.loaded) return true;
    const auto number = static_cast<std::int64_t>(index) + 1;
    auto add = [&](const fsys::FileRecord& f) {
      if (f.name && f.id) state.records.add(*f.name, *f.id);
      return true;
    };
    if (writer_ ? !writer_->forEachFileByPath(number, add)
                : !reader_->forEachFile(number, add, fsys::FilebaseReader::Descriptions::kSkip))
      return storageFailed("cannot read the filebase");
    state.records.sort();
    state.loaded = true;
    return true;
  }

  const FoldedNames& diskOf(std::size_t index) {
    AreaState& state = stateOf(index);
    if (!state.disk) {
      state.disk.emplace();
      std::error_code error;
      for (const fs::directory_entry& entry : fs::directory_iterator(directoryOf(index), error)) {
        std::error_code typeError;
        if (entry.is_regular_file(typeError)) state.disk->add(entry.path().filename().string());
      }
      state.disk->sort();
    }
    return *state.disk;
  }

  fsys::FileRecord recordOf(const FoldedNames& names, const FoldedNames::Entry& entry, std::size_t index) const {
    fsys::FileRecord record;
    record.id = entry.id;
    record.name = std::string(names.nameOf(entry));
    record.area = static_cast<std::int64_t>(index) + 1;
    return record;
  }

  // The number of `area`, one of the area file's records.
  std::int64_t areaNumberOf(const AreaRecord& area) const {
    return static_cast<std::int64_t>(&area - config_.areas().data()) + 1;
  }

  std::string directoryOf(std::size_t index) const {
    return BoardConfig::localDirectory(config_.areas()[index].downloadPath, invocation_.directory);
  }

  // Why `name` cannot be a file of the area: as fsys add refuses a name
  // that no listing line carries back, or that the import would not find.
  std::string nameFault(const std::string& name, const AreaRecord& area) const {
    if (std::string fault = ticNameFault(name); !fault.empty()) return fault;
    if (name.find_first_of("*?") != std::string::npos) return "it holds * or ?, which the import reads as a wildcard";
    if (name.back() == ' ' || name.front() == ' ') return "it begins or ends in a blank";
    if (name.size() > kMaxFileNameLength)
      return "it is longer than " + std::to_string(kMaxFileNameLength) + " characters, the filebase's name field";
    const std::int32_t column = config_.settingsOf(areaNumberOf(area)).fileNameLength;
    if (column > 0 && name.size() > static_cast<std::size_t>(column))
      return "it is longer than the listing's name column (FILENAMELEN " + std::to_string(column) + ")";
    if (name.find(' ') != std::string::npos) return "it holds a blank, which ends a name in the listing";
    if (!searchPathFits(area.downloadPath, name.size()))
      return "its search path would be longer than " + std::to_string(kMaxSearchPathLength) + " characters";
    if (isBoardFile(name)) return "it is the name of the board's own file";
    if (name.front() == '.') return "it begins with a dot, and the import's search passes such a file over";
    return {};
  }

  // The long name when the listing's name column takes it and it is a
  // name the area can hold; else the name File gives.
  std::string targetOf(const TicFile& tic, const AreaRecord& area) const {
    if (!tic.longName.empty() && tic.longName != tic.file && nameFault(tic.longName, area).empty())
      return tic.longName;
    return tic.file;
  }

  bool checkSender(Toss& toss) {
    if (options_.insecure) return true;
    const TicFile& tic = toss.tic;
    if (tic.from.empty()) return !bad(toss, "no From line, and passwords are checked");
    std::optional<FtnAddress> from = parseFtnAddress(tic.from);
    if (!from) return !bad(toss, "From " + tic.from + " is no address zone:net/node[.point][@domain]");
    std::optional<std::string> password = links_.passwordOf(*from);
    if (!password) return !bad(toss, "the sender " + tic.from + " is not in the passwords file " + options_.passwords);
    if (!sameIgnoringCase(*password, tic.password))
      return !bad(toss, tic.password.empty() ? "no Pw line, and " + tic.from + " has a password"
                                            : "the password is not the one agreed with " + tic.from);
    return true;
  }

  bool examine(Toss& toss) {
    const std::string ticPath = (fs::path(inbound_) / toss.ticName).string();
    const std::string unread = readTicFile(ticPath, toss.tic);
    TicFile& tic = toss.tic;
    // The file as sent, which bad takes along with the TIC whatever else is wrong.
    for (const std::string* name : {&tic.file, &tic.longName}) {
      if (name->empty() || !ticNameFault(*name).empty()) continue;
      auto found = inboundFiles_.find(asciiLowerCopy(*name));
      if (found != inboundFiles_.end() && !hasTicSuffix(found->second)) {
        toss.payload = found->second;
        break;
      }
    }
    if (!unread.empty())
      return bad(toss, (unread.rfind("is ", 0) == 0 || unread.rfind("cannot ", 0) == 0 ? "the TIC " : "the TIC: ") +
                           unread);
    if (std::string fault = ticNameFault(tic.file); !fault.empty())
      return bad(toss, "File " + tic.file + " cannot be taken: " + fault);
    std::vector<std::size_t> carrying;
    const AreaList& areas = config_.areas();
    for (std::size_t i = 0; i < areas.size(); ++i)
      if (!areas[i].echoTag.empty() && sameIgnoringCase(areas[i].echoTag, tic.area)) carrying.push_back(i);
    if (carrying.empty()) return bad(toss, "no area carries the echo " + tic.area + " (no TAG line names it)");
    if (carrying.size() > 1)
      return bad(toss, "areas " + config_.label(static_cast<std::int64_t>(carrying[0]) + 1) + " and " +
                           config_.label(static_cast<std::int64_t>(carrying[1]) + 1) + " both carry the echo " +
                           tic.area);
    if (!checkSender(toss)) return true;
    const std::size_t index = carrying.front();
    const AreaRecord& area = areas[index];
    toss.area = index;
    if (area.downloadPath.empty()) return bad(toss, "the area of " + tic.area + " has no download path (DLPATH)");
    toss.target = targetOf(tic, area);
    if (std::string fault = nameFault(toss.target, area); !fault.empty())
      return bad(toss, toss.target + " cannot be a file of the area: " + fault);
    if (!loadArea(index)) return false;
    AreaState& state = stateOf(index);
    const std::string lower = asciiLowerCopy(toss.target);
    if (!toss.payload) return waitOrResume(toss, index);

    std::string error;
    const std::string payloadPath = (fs::path(inbound_) / *toss.payload).string();
    if (!fileCrc32(payloadPath, toss.crc, toss.size, error)) {
      fail(invocation_, "cannot read " + terminalText(payloadPath) + ": " + error + "; the filebase was not changed");
      return false;
    }
    if (tic.size && *tic.size != toss.size)
      return bad(toss, *toss.payload + " is " + std::to_string(toss.size) + " bytes, the TIC says " +
                           std::to_string(*tic.size));
    if (*tic.crc != toss.crc)
      return bad(toss, "the CRC-32 of " + *toss.payload + " is " + hex8(toss.crc) + ", the TIC says " +
                           hex8(*tic.crc));
    if (state.planned.count(lower)) return bad(toss, "another TIC of this run tosses " + toss.target + " into the area");

    // The same name in the area, registered or on disk.
    const bool replacing = !options_.noReplace && !tic.replaces.empty();
    const FoldedNames::Entry* stored = state.records.find(lower);
    const FoldedNames& disk = diskOf(index);
    const FoldedNames::Entry* onDisk = disk.find(lower);
    if (stored || onDisk) {
      const std::string existing(onDisk ? disk.nameOf(*onDisk) : std::string_view(toss.target));
      std::uint32_t crc = 0;
      std::uint64_t size = 0;
      const bool same = onDisk && fileCrc32((fs::path(directoryOf(index)) / existing).string(), crc, size, error) &&
                        crc == toss.crc && size == toss.size;
      if (same) return bad(toss, "duplicate: the area holds " + existing + " with the same CRC-32 and size");
      if (!replacing || !wildcardMatch(tic.replaces, toss.target))
        return bad(toss, "the area holds another file named " + existing +
                             " (other content), and Replaces does not name it");
      if (stored) toss.sameNameId = stored->id;
      // The new file takes the old one's place, under its name.
      if (onDisk) toss.target = existing;
    }
    if (replacing) collectReplaced(toss, state, lower);
    state.planned.insert(lower);
    describe(toss, payloadPath);
    toss.outcome = Outcome::kTossed;
    release(toss.tic);
    return true;
  }

  // What a decided TIC keeps of its lines: 10,000 TICs of a run are held
  // until the report, their paths and seen-bys need not be.
  static void release(TicFile& tic) {
    for (auto* lines : {&tic.desc, &tic.ldesc, &tic.path, &tic.seenby, &tic.via}) std::vector<std::string>().swap(*lines);
    std::vector<std::pair<std::string, std::string>>().swap(tic.other);
  }

  void collectReplaced(Toss& toss, AreaState& state, const std::string& lower) {
    state.records.forEachMatching(toss.tic.replaces, [&](const FoldedNames::Entry& entry) {
      if (asciiLowerCopy(state.records.nameOf(entry)) != lower)
        toss.replaced.push_back(recordOf(state.records, entry, *toss.area));
    });
    std::sort(toss.replaced.begin(), toss.replaced.end(),
              [](const fsys::FileRecord& a, const fsys::FileRecord& b) { return a.id < b.id; });
    // A file replaced by one TIC is not replaced again by the next.
    for (const fsys::FileRecord& record : toss.replaced) state.records.erase(asciiLowerCopy(*record.name));
  }

  // A TIC whose file is not in the inbound directory: a killed run moved
  // it into the area (it lies there with the TIC's sum), or it has not
  // arrived.
  bool waitOrResume(Toss& toss, std::size_t index) {
    const FoldedNames& disk = diskOf(index);
    const std::string lower = asciiLowerCopy(toss.target);
    const FoldedNames::Entry* onDisk = disk.find(lower);
    std::string error;
    if (onDisk && !stateOf(index).planned.count(lower) &&
        fileCrc32((fs::path(directoryOf(index)) / disk.nameOf(*onDisk)).string(), toss.crc, toss.size, error) &&
        toss.crc == *toss.tic.crc && (!toss.tic.size || *toss.tic.size == toss.size)) {
      toss.target = std::string(disk.nameOf(*onDisk));
      toss.resumed = true;
      AreaState& state = stateOf(index);
      if (const FoldedNames::Entry* stored = state.records.find(lower)) toss.registeredId = stored->id;
      if (!options_.noReplace && !toss.tic.replaces.empty()) collectReplaced(toss, state, lower);
      // What the killed run replaced, its records maybe gone already: their
      // listing lines and files go now.
      std::ifstream note(notePath(toss), std::ios::binary);
      for (std::string name; std::getline(note, name);)
        if (!name.empty() && asciiLowerCopy(name) != lower && !state.records.find(asciiLowerCopy(name)) &&
            std::none_of(toss.replaced.begin(), toss.replaced.end(),
                         [&](const fsys::FileRecord& r) { return *r.name == name; }))
          toss.strays.push_back(name);
      state.planned.insert(lower);
      describe(toss, (fs::path(directoryOf(index)) / toss.target).string());
      toss.outcome = Outcome::kTossed;
      return true;
    }
    struct stat ticStat {};
    const std::string ticPath = (fs::path(inbound_) / toss.ticName).string();
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const double age =
        ::stat(ticPath.c_str(), &ticStat) == 0
            ? static_cast<double>(std::chrono::duration_cast<std::chrono::seconds>(now).count() - ticStat.st_mtime)
            : 0;
    if (age >= options_.holdHours * 3600)
      return bad(toss, "the file never arrived: no " + toss.tic.file + " in the inbound directory within " +
                           holdText() + " of the TIC");
    toss.outcome = Outcome::kWaiting;
    toss.reason = "no " + toss.tic.file + " in the inbound directory yet";
    return true;
  }

  std::string holdText() const {
    std::ostringstream text;
    text << options_.holdHours << (options_.holdHours == 1 ? " hour" : " hours");
    return text.str();
  }

  // Ldesc when the TIC has it, else Desc, as the import stores a listing's
  // text; the archive's FILE_ID.DIZ before or after it as --descriptions says.
  void describe(Toss& toss, const std::string& path) {
    const std::vector<std::string>& lines = toss.tic.ldesc.empty() ? toss.tic.desc : toss.tic.ldesc;
    std::string joined;
    for (const std::string& line : lines) joined += (joined.empty() ? "" : "\n") + line;
    std::string fromTic = importedDescription(joined);
    std::string fromDiz;
    if (diz_ && (dizFirst_ || fromTic.empty())) {
      DescriptIon none;
      FoundDescription found = findDescription({DescriptionSource::kDiz}, path, toss.target, none,
                                               config_.codePageOf(static_cast<std::int64_t>(*toss.area) + 1),
                                               *archives_);
      fromDiz = found.text;
    }
    toss.description = dizFirst_ && !fromDiz.empty() ? fromDiz : !fromTic.empty() ? fromTic : fromDiz;
  }

  // ---- doing ----

  // The note of what a toss replaces, written before the commit that
  // removes their records, so that a run after a kill removes their lines
  // and files too.
  std::string notePath(const Toss& toss) const {
    return (fs::path(inbound_) / ("." + toss.ticName + ".replaced")).string();
  }

  bool writeNotes() {
    for (Toss& toss : tosses_) {
      if (toss.outcome != Outcome::kTossed) continue;
      std::string names;
      for (const std::string& name : replacedNames(toss))
        if (!sameIgnoringCase(name, toss.target)) names += name + "\n";
      if (names.empty()) continue;
      std::string error;
      if (!writeWhole(notePath(toss), names, error)) {
        fail(invocation_, error + "; the filebase was not changed");
        return false;
      }
    }
    return true;
  }

  bool moveAndRegister() {
    std::set<std::size_t> touched;
    for (Toss& toss : tosses_) {
      if (toss.outcome != Outcome::kTossed || toss.resumed) continue;
      const std::string from = (fs::path(inbound_) / *toss.payload).string();
      const std::string to = (fs::path(directoryOf(*toss.area)) / toss.target).string();
      std::string error;
      // Over the old file only when Replaces names it.
      const bool over = toss.sameNameId.has_value() || diskOf(*toss.area).find(asciiLowerCopy(toss.target));
      if (!moveFile(from, to, over, error)) {
        toss.outcome = Outcome::kFailed;
        toss.reason = error;
        continue;
      }
      touched.insert(*toss.area);
    }
    for (std::size_t index : touched) syncDirectory(directoryOf(index));
    if (!writeNotes()) return false;
    syncDirectory(inbound_);
    bool anything = false;
    // Area by area, the records of each together.
    std::vector<Toss*> order;
    for (Toss& toss : tosses_)
      if (toss.outcome == Outcome::kTossed) order.push_back(&toss);
    std::stable_sort(order.begin(), order.end(), [](const Toss* a, const Toss* b) { return *a->area < *b->area; });
    for (Toss* toss : order) {
      if (!registerToss(*toss)) return false;
      anything = true;
    }
    return !anything || commitUpkeep(invocation_, *writer_);
  }

  bool registerToss(Toss& toss) {
    const std::size_t index = *toss.area;
    const auto number = static_cast<std::int64_t>(index) + 1;
    for (const fsys::FileRecord& old : toss.replaced)
      if (!writer_->removeFile(*old.id)) return storageFailed("cannot remove the record of " + terminalText(*old.name));
    if (toss.sameNameId && !toss.registeredId && !writer_->removeFile(*toss.sameNameId))
      return storageFailed("cannot remove the record of " + terminalText(toss.target));
    if (toss.registeredId) {
      std::optional<fsys::FileRecord> record;
      if (!writer_->fileById(*toss.registeredId, record)) return storageFailed("cannot read the filebase");
      toss.record = record;
      return true;
    }
    // Size and date as the import's directory search gives them for the
    // file (the FDATESOURCE time, the largest size for 4 GiB and more),
    // without searching the whole directory of the area.
    struct statx info {};
    const std::string onDisk = (fs::path(directoryOf(index)) / toss.target).string();
    if (::statx(AT_FDCWD, onDisk.c_str(), AT_STATX_SYNC_AS_STAT, STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME,
                &info) != 0 ||
        !S_ISREG(info.stx_mode)) {
      toss.outcome = Outcome::kFailed;
      toss.reason = toss.target + " is gone from the area's directory";
      return true;
    }
    FoundFile found;
    found.size = info.stx_size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(info.stx_size);
    dosDateTime(static_cast<std::time_t>(recordedSeconds(info, config_.settings().fileDateSource)), found.dosDate,
                found.dosTime);
    RegisteredFile file;
    file.name = toss.target;
    file.area = static_cast<std::int32_t>(number);
    file.pathIndex = static_cast<std::int32_t>(index);
    file.dateWord = fsys::filebaseDateWord(found.dosDate);
    file.timeWord = found.dosTime;
    file.size = found.size;
    file.downloads = 0;
    fsys::FileRecord record = registeredRecord(file);
    const std::string& origin = !toss.tic.origin.empty() ? toss.tic.origin : toss.tic.from;
    if (!origin.empty()) record.uploader = origin;
    record.description = toss.description;
    std::int64_t id = 0;
    if (!writer_->addFile(record, id)) return storageFailed("cannot add " + terminalText(toss.target));
    record.id = id;
    toss.record = record;
    // Its sums, as fsys sum would store them, read where it now lies; a
    // file that cannot be read or changes meanwhile is registered without
    // them, and fsys sum takes it up.
    FileState state;
    int statError = 0;
    if (statFile(onDisk, state, statError)) {
      const SumResult summed = sumFile(onDisk, state);
      bool stored = false;
      if (summed.outcome == SumOutcome::kSummed && !writer_->storeSums(id, summed.sums, stored))
        return storageFailed("cannot store the sums of " + terminalText(toss.target));
    }
    const std::string& path = config_.areas()[index].downloadPath;
    std::optional<std::string> recorded;
    if (!writer_->pathOf(static_cast<std::int64_t>(index), recorded)) return storageFailed("cannot read the filebase");
    if (recorded != path && !writer_->writeFilePath(static_cast<std::int64_t>(index), path))
      return storageFailed("cannot record the download path of area " + config_.label(number));
    return true;
  }

  // Each area's listing edited once, for all of its files of this run.
  void editListings() {
    std::map<std::size_t, TossedRecords> byArea;
    for (const Toss& toss : tosses_) {
      if (toss.outcome != Outcome::kTossed || !toss.record) continue;
      TossedRecords& records = byArea[*toss.area];
      records.add(*toss.record);
      for (const fsys::FileRecord& old : toss.replaced) records.remove(old);
      for (const std::string& stray : toss.strays) {
        fsys::FileRecord gone;
        gone.name = stray;
        gone.area = static_cast<std::int64_t>(*toss.area) + 1;
        records.remove(gone);
      }
    }
    FileReplacer replacer(options_.backups);
    for (auto& [areaIndex, areaRecords] : byArea) {
      const std::size_t index = areaIndex;
      TossedRecords& records = areaRecords;
      const auto number = static_cast<std::int64_t>(index) + 1;
      const std::string directory = directoryOf(index);
      const std::optional<std::string> old = findListing(directory);
      const std::string path = old ? *old : listingPathIn(directory);
      // The area's own columns where a PARAMS line gives it some.
      ListingEditOptions edit;
      edit.settings = config_.settingsOf(number);
      std::string why;
      const std::optional<FilesBbsLayout> own = filesBbsLayout(edit.settings, why);
      edit.layout = own ? *own : layout_;
      edit.crlf = true;
      std::string problem;
      NamesSearch search(diskOf(index));
      if (old)
        problem = layoutRefusal(edit.settings, search, path, config_.areas()[index].downloadPath,
                                config_.parameterFileOf(number), false, [&](std::string_view name) {
                                  std::vector<fsys::FileRecord> found;
                                  return records.named(name, found) && !found.empty();
                                });
      ListingEditResult result;
      std::optional<std::string> backup;
      std::string error;
      if (problem.empty() && !editListingInPlace(replacer, path, records, edit, result, backup, error))
        problem = error;
      for (const auto& [area, text] : result.problems) listingProblems_.push_back("area " + config_.label(area) + ": " + text);
      if (!problem.empty()) {
        listingProblems_.push_back("area " + config_.label(number) + ": " + problem +
                                   "; its new files are registered but not listed");
        continue;
      }
    }
  }

  // After the commit and the listings: the files Replaces named go from
  // the disk, then the tossed TICs; the bad ones are moved aside.
  void finish() {
    for (Toss& toss : tosses_) {
      if (toss.outcome != Outcome::kTossed) continue;
      const std::string directory = directoryOf(*toss.area);
      for (const fsys::FileRecord& old : toss.replaced) {
        const FoldedNames& disk = diskOf(*toss.area);
        const FoldedNames::Entry* found = disk.find(asciiLowerCopy(*old.name));
        if (found && !sameIgnoringCase(disk.nameOf(*found), toss.target))
          ::unlink((fs::path(directory) / disk.nameOf(*found)).c_str());
      }
      for (const std::string& stray : toss.strays) {
        const FoldedNames& disk = diskOf(*toss.area);
        const FoldedNames::Entry* found = disk.find(asciiLowerCopy(stray));
        if (found) ::unlink((fs::path(directory) / disk.nameOf(*found)).c_str());
      }
      ::unlink(notePath(toss).c_str());
      if (::unlink((fs::path(inbound_) / toss.ticName).c_str()) != 0 && errno != ENOENT) {
        toss.outcome = Outcome::kFailed;
        toss.reason = "tossed, but its TIC cannot be removed: " + errnoText();
      }
    }
    for (Toss& toss : tosses_)
      if (toss.outcome == Outcome::kBad && toss.badName.empty()) moveToBad(toss);
  }

  // The name the TIC takes in the bad directory: its own, or with .1,
  // .2, ... when that is taken (by it or by its reason file).
  std::string freeBadName(const std::string& name) const {
    for (int k = 0;; ++k) {
      std::string candidate = k ? name + "." + std::to_string(k) : name;
      std::error_code error;
      if (!fs::exists(fs::path(bad_) / candidate, error) && !fs::exists(fs::path(bad_) / (candidate + ".reason"), error))
        return candidate;
    }
  }

  void moveToBad(Toss& toss) {
    std::string error;
    const std::string name = freeBadName(toss.ticName);
    std::string text = toss.reason + "\nTIC " + toss.ticName + "\n";
    std::string payloadName;
    if (toss.payload) {
      payloadName = freeBadName(*toss.payload);
      text += "File " + payloadName + "\n";
    }
    if (!writeWhole((fs::path(bad_) / (name + ".reason")).string(), text, error)) {
      toss.outcome = Outcome::kFailed;
      toss.reason += "; cannot be moved to bad: " + error;
      return;
    }
    toss.badName = name;
    if (toss.payload &&
        !moveFile((fs::path(inbound_) / *toss.payload).string(), (fs::path(bad_) / payloadName).string(), false, error)) {
      toss.outcome = Outcome::kFailed;
      toss.reason += "; " + error;
      return;
    }
    if (!moveFile((fs::path(inbound_) / toss.ticName).string(), (fs::path(bad_) / name).string(), false, error)) {
      toss.outcome = Outcome::kFailed;
      toss.reason += "; " + error;
    }
  }

  // A TIC still in the inbound directory that a reason file in bad names,
  // its own place in bad still free: a run killed while moving it.
  void finishBadMove(Toss& toss) {
    for (int k = 0; k < 1000; ++k) {
      const std::string candidate = k ? toss.ticName + "." + std::to_string(k) : toss.ticName;
      const fs::path reasonPath = fs::path(bad_) / (candidate + ".reason");
      std::error_code error;
      const bool reasonThere = fs::exists(reasonPath, error);
      const bool ticThere = fs::exists(fs::path(bad_) / candidate, error);
      if (!reasonThere && !ticThere) return;
      if (!reasonThere || ticThere) continue;
      std::ifstream in(reasonPath, std::ios::binary);
      std::string reason, line, payload;
      std::getline(in, reason);
      bool ours = false;
      while (std::getline(in, line)) {
        if (line == "TIC " + toss.ticName) ours = true;
        if (line.rfind("File ", 0) == 0) payload = line.substr(5);
      }
      if (!ours) continue;
      std::string move;
      if (!payload.empty()) {
        // The payload went under the name its reason file gives; its name
        // in the inbound directory is the same but for the suffix.
        for (const auto& [lower, name] : inboundFiles_)
          if (payload == name || payload.rfind(name + ".", 0) == 0)
            if (!fs::exists(fs::path(bad_) / payload, error))
              moveFile((fs::path(inbound_) / name).string(), (fs::path(bad_) / payload).string(), false, move);
      }
      toss.outcome = Outcome::kBad;
      toss.reason = reason;
      toss.badName = candidate;
      if (!moveFile((fs::path(inbound_) / toss.ticName).string(), (fs::path(bad_) / candidate).string(), false, move)) {
        toss.outcome = Outcome::kFailed;
        toss.reason += "; " + move;
      }
      return;
    }
  }

  // ---- the report ----

  static std::vector<std::string> replacedNames(const Toss& toss) {
    std::vector<std::string> names;
    for (const fsys::FileRecord& old : toss.replaced) names.push_back(*old.name);
    names.insert(names.end(), toss.strays.begin(), toss.strays.end());
    if (toss.sameNameId && !toss.registeredId) names.push_back(toss.target);
    return names;
  }

  std::vector<std::string> rowOf(const Toss& toss) const {
    std::string area = toss.area ? config_.label(static_cast<std::int64_t>(*toss.area) + 1) : "";
    std::string detail;
    if (toss.outcome == Outcome::kTossed) {
      std::string replaced;
      for (const std::string& name : replacedNames(toss)) replaced += (replaced.empty() ? "replaced " : ", ") + name;
      detail = toss.resumed ? "taken up after an interrupted run" + (replaced.empty() ? "" : "; " + replaced)
                            : replaced;
    } else {
      detail = toss.reason;
    }
    const std::string file = toss.target.empty() ? toss.tic.file : toss.target;
    return {terminalText(toss.ticName), outcomeWord(toss.outcome), terminalText(area), terminalText(file),
            terminalText(detail)};
  }

  int report() {
    std::size_t counts[4] = {0, 0, 0, 0};
    for (const Toss& toss : tosses_) ++counts[static_cast<int>(toss.outcome)];
    if (options_.format == "json") {
      std::ostream& out = invocation_.out;
      out << "{\"dry_run\": " << (options_.dryRun ? "true" : "false") << ", \"tics\": [";
      bool first = true;
      for (const Toss& toss : tosses_) {
        out << (first ? "\n" : ",\n") << "  {\"tic\": ";
        first = false;
        writeJsonString(out, std::string_view(toss.ticName));
        out << ", \"result\": \"" << outcomeWord(toss.outcome) << "\", \"area\": ";
        writeJsonNumber(out, toss.area ? std::optional<std::int64_t>(static_cast<std::int64_t>(*toss.area) + 1)
                                       : std::nullopt);
        out << ", \"echo\": ";
        writeJsonString(out, std::string_view(toss.tic.area));
        out << ", \"file\": ";
        writeJsonString(out, std::string_view(toss.target.empty() ? toss.tic.file : toss.target));
        out << ", \"replaced\": [";
        const std::vector<std::string> replaced = replacedNames(toss);
        for (std::size_t k = 0; k < replaced.size(); ++k) {
          if (k) out << ", ";
          writeJsonString(out, std::string_view(replaced[k]));
        }
        out << "], \"reason\": ";
        writeJsonString(out, toss.outcome == Outcome::kTossed ? std::optional<std::string>() : toss.reason);
        out << "}";
      }
      out << (first ? "" : "\n") << "], \"tossed\": " << counts[0] << ", \"bad\": " << counts[1]
          << ", \"waiting\": " << counts[2] << ", \"failed\": " << counts[3] << "}\n";
    } else {
      Table table({{"TIC"}, {"RESULT"}, {"AREA"}, {"FILE"}, {"DETAIL", false, true}},
                  alignedRows(invocation_, rowFormat(options_.format)));
      std::vector<std::vector<std::string>> rows;
      for (const Toss& toss : tosses_) rows.push_back(rowOf(toss));
      if (table.aligned()) {
        for (const auto& row : rows) table.measure(row);
        table.fitTo(invocation_.columns);
        if (!rows.empty()) table.writeHeading(invocation_.out);
      }
      for (const auto& row : rows) table.write(invocation_.out, row);
      std::string total = options_.dryRun ? "fsys toss --dry-run: would toss " : "fsys toss: tossed ";
      total += std::to_string(counts[0]) + " of " + std::to_string(tosses_.size()) +
               (tosses_.size() == 1 ? " TIC" : " TICs") + "; " + std::to_string(counts[1]) + " bad, " +
               std::to_string(counts[2]) + " waiting";
      if (counts[3]) total += ", " + std::to_string(counts[3]) + " failed";
      if (options_.dryRun) total += "; nothing was changed";
      if (table.aligned())
        invocation_.out << total << '\n';
      else {
        invocation_.out.flush();
        invocation_.err << total << '\n';
      }
    }
    for (const std::string& problem : listingProblems_) {
      invocation_.out.flush();
      invocation_.err << "fsys: " << terminalText(problem) << '\n';
    }
    if (!outputOk(invocation_)) return writeFailed(invocation_);
    if (counts[3]) return kFailed;
    return counts[1] || counts[2] || !listingProblems_.empty() ? kNeedsAttention : kDone;
  }

  Invocation& invocation_;
  const TossOptions& options_;
  bool dizFirst_;
  bool diz_;
  BoardConfig config_;
  FilesBbsLayout layout_;
  EchoLinks links_;
  std::string inbound_, bad_;
  FoldedDirectory inboundFiles_;
  std::vector<Toss> tosses_;
  std::map<std::size_t, AreaState> areas_;
  std::unique_ptr<fsys::FilebaseReader> reader_;
  std::unique_ptr<fsys::UpkeepWriter> writer_;
  std::unique_ptr<BoundedArchiveReader> archives_;
  std::vector<std::string> listingProblems_;
};

}  // namespace

void addTossCommand(CLI::App& app, Invocation& invocation) {
  auto* command = app.add_subcommand(
      "toss", "Take in the files of file echoes with their TIC files: check each, move it into the area whose "
              "TAG names its echo, register and list it; send what is wrong to the bad directory");
  command->footer("Exit codes: 0 every TIC tossed, or none there; 1 an error (no filebase, a busy one, a file that "
                  "could not be moved); 2 bad usage; 3 some TICs went to bad or wait for their files. See fsys(1).");
  auto options = std::make_shared<TossOptions>();
  auto insecure = command->add_flag("--insecure", options->insecure, "take TICs without checking the sender's password");
  command->add_option("--inbound", options->inbound, "the mailer's inbound directory (default: inbound in DIR)")
      ->type_name("DIR");
  command->add_option("--bad", options->bad, "where bad TICs and their files go (default: bad in the inbound directory)")
      ->type_name("DIR");
  command->add_option("--passwords", options->passwords, "the links' passwords, ADDRESS PASSWORD a line")
      ->type_name("FILE")
      ->excludes(insecure);
  command->add_flag("-n,--dry-run", options->dryRun, "report what would be done and change nothing");
  command->add_flag("--no-replace", options->noReplace, "keep the older files a TIC's Replaces names");
  command->add_option("--hold", options->holdHours, "hours a TIC waits for its file before it goes to bad (default 48)")
      ->type_name("HOURS")
      ->check(CLI::NonNegativeNumber);
  command
      ->add_option("--descriptions", options->descriptions,
                   "where descriptions come from, in order: tic (its Ldesc, else Desc lines), diz (the archive's "
                   "FILE_ID.DIZ) (default: tic)")
      ->type_name("SOURCES");
  command->add_option("--backups", options->backups, "old listings to keep (default 3)")->type_name("N");
  command->add_option("--format", options->format, "table, tsv or json (default: table on a terminal, else tsv)")
      ->type_name("FORMAT")
      ->check(CLI::IsMember({"table", "tsv", "json"}));
  command->callback([&invocation, options] {
    if (options->passwords.empty() && !options->insecure)
      throw CLI::ValidationError("toss checks each TIC's sender and password: give --passwords FILE (the links' "
                                 "passwords) or --insecure (no check)");
    bool dizFirst = false, diz = false, tic = false;
    std::string_view rest = options->descriptions;
    while (!rest.empty()) {
      const std::size_t comma = rest.find(',');
      const std::string_view word = rest.substr(0, comma);
      rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      if (word == "diz" && !diz) {
        diz = true;
        dizFirst = !tic;
      } else if (word == "tic" && !tic) {
        tic = true;
      } else {
        throw CLI::ValidationError("--descriptions", "takes tic and diz, each once, in the order they are tried");
      }
    }
    if (!tic) throw CLI::ValidationError("--descriptions", "needs tic: a TIC's own description is always used");
    TossOptions given = *options;
    if (given.inbound.empty()) given.inbound = (fs::path(invocation.directory) / "inbound").string();
    if (given.bad.empty()) given.bad = (fs::path(given.inbound) / "bad").string();
    TossRun run(invocation, given, dizFirst, diz);
    invocation.exitCode = run.run();
  });
}

}  // namespace tarvick::fsys_tool
