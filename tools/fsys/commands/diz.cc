// fsys diz [--area AREA] [--replace] [--dry-run]: the descriptions that the
// archives' authors put inside them. For each record without a description
// (every record with --replace), the file in its download directory is
// opened as an archive and its FILE_ID.DIZ (or DESC.SDI) becomes the
// description. The records are read and the archives opened (each in a
// process of its own, bounded in memory and time: archive_worker.h)
// without any lock; then everything is written in one short transaction of
// the filebase library's upkeep writer, for the records that are still as
// they were read: killed at any moment, the filebase is as before or has
// every description of the run, and an import never waits for an archive.
//
// Memory follows one download directory, never the board: the candidates
// and what their archives gave are put aside in temporary files (in
// SQLite's order, one download path after another), read back for the
// store and, merged into the filebase's order, for the report.
#include <CLI/CLI.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <queue>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "archives/add_description.h"
#include "archives/archive_worker.h"
#include "archives/descript_ion.h"
#include "archives/diz_reader.h"
#include "board/directory_search.h"
#include "board_config.h"
#include "command.h"
#include "fsys/filebase_reader.h"
#include "fsys/upkeep.h"
#include "progress.h"
#include "record_spill.h"
#include "text/code_page.h"
#include "text/display_text.h"

namespace tarvick::fsys_tool {
namespace {

struct DizOptions {
  bool replace = false;
  bool dryRun = false;
  std::optional<std::string> area;
  ArchiveBounds bounds;
  bool fromDescriptIon = false;  // --from descript-ion: the directory's DESCRIPT.ION, not the archives
};

struct Candidate {
  std::int64_t id = 0;
  std::optional<std::int64_t> area;
  std::optional<std::int64_t> pathIndex;
  std::string name;
  // The description as read, for the check that the record is still as
  // it was when its archive was read (a hash: with --replace every record
  // of a large board is a candidate).
  bool described = false;
  std::uint64_t descriptionHash = 0;
};

// What became of a candidate. Changed and removed are found only while
// storing, and told in the report.
enum class State : char { kSkipped, kTaken, kChanged, kRemoved };

struct Outcome {
  State state = State::kSkipped;
  std::string what;  // the entry and its lines when taken, the reason when skipped
  std::string description;
};

// A candidate and its outcome as one record of a spill file: a run of a
// million archives holds neither its candidates nor its results in
// memory. The state comes first, so that the store can change it in place.
struct Spilled {
  Candidate file;
  Outcome outcome;
};

void putNumber(std::string& out, std::uint64_t value) {
  for (unsigned i = 0; i < 8; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void putOptional(std::string& out, const std::optional<std::int64_t>& value) {
  out.push_back(value ? '\1' : '\0');
  putNumber(out, static_cast<std::uint64_t>(value.value_or(0)));
}

void putText(std::string& out, const std::string& text) {
  putNumber(out, text.size());
  out += text;
}

std::string encode(const Spilled& s) {
  std::string out;
  out.push_back(static_cast<char>(s.outcome.state));
  putNumber(out, static_cast<std::uint64_t>(s.file.id));
  putOptional(out, s.file.area);
  putOptional(out, s.file.pathIndex);
  out.push_back(s.file.described ? '\1' : '\0');
  putNumber(out, s.file.descriptionHash);
  putText(out, s.file.name);
  putText(out, s.outcome.what);
  putText(out, s.outcome.description);
  return out;
}

// Reads what encode() wrote; false for bytes it did not write.
class Decoder {
 public:
  explicit Decoder(std::string_view bytes) : bytes_(bytes) {}
  bool byte(char& value) {
    if (bytes_.empty()) return false;
    value = bytes_.front();
    bytes_.remove_prefix(1);
    return true;
  }
  bool number(std::uint64_t& value) {
    if (bytes_.size() < 8) return false;
    value = 0;
    for (std::size_t i = 0; i < 8; ++i) value |= std::uint64_t{static_cast<unsigned char>(bytes_[i])} << (8 * i);
    bytes_.remove_prefix(8);
    return true;
  }
  bool optional(std::optional<std::int64_t>& value) {
    char there = 0;
    std::uint64_t n = 0;
    if (!byte(there) || !number(n)) return false;
    value = there ? std::optional<std::int64_t>(static_cast<std::int64_t>(n)) : std::nullopt;
    return true;
  }
  bool text(std::string& value) {
    std::uint64_t size = 0;
    if (!number(size) || size > bytes_.size()) return false;
    value.assign(bytes_.substr(0, size));
    bytes_.remove_prefix(size);
    return true;
  }
  bool end() const { return bytes_.empty(); }

 private:
  std::string_view bytes_;
};

bool decode(std::string_view bytes, Spilled& s) {
  Decoder in(bytes);
  char state = 0, described = 0;
  std::uint64_t id = 0;
  if (!in.byte(state) || !in.number(id) || !in.optional(s.file.area) || !in.optional(s.file.pathIndex) ||
      !in.byte(described) || !in.number(s.file.descriptionHash) || !in.text(s.file.name) ||
      !in.text(s.outcome.what) || !in.text(s.outcome.description) || !in.end() ||
      static_cast<unsigned char>(state) > static_cast<unsigned char>(State::kRemoved))
    return false;
  s.outcome.state = static_cast<State>(state);
  s.file.id = static_cast<std::int64_t>(id);
  s.file.described = described != 0;
  return true;
}

// The candidates of one download path: a run of records in each spill
// file, in stored order.
struct PathGroup {
  std::optional<std::int64_t> pathIndex;
  std::optional<std::string> downloadPath;
  std::uint64_t files = 0;
  std::uint64_t begin = 0, end = 0;  // the candidates, then the results
};

bool hasDescription(const fsys::FileRecord& f) { return f.description && !f.description->empty(); }

std::uint64_t hashOf(const std::optional<std::string>& text) {
  return std::hash<std::string_view>{}(text ? std::string_view(*text) : std::string_view());
}

// Whether the record now in the filebase is the one whose archive was read.
bool unchanged(const Candidate& c, const std::optional<fsys::FileRecord>& now) {
  return now && now->name.value_or("") == c.name && now->area == c.area && now->pathIndex == c.pathIndex &&
         hasDescription(*now) == c.described && (!c.described || hashOf(now->description) == c.descriptionHash);
}

std::string linesText(const std::string& text) {
  std::size_t lines = 1;
  for (char c : text) lines += c == '\n';
  return std::to_string(lines) + (lines == 1 ? " line" : " lines");
}

// What the file at `path` gives; only regular files are opened, so that a
// fifo or a device named like an upload cannot hold the run.
Outcome readArchive(BoundedArchiveReader& reader, const std::string& path) {
  Outcome outcome;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    outcome.what = "skipped: " + terminalText(path) + " is no regular file";
    return outcome;
  }
  DizResult result = reader.read(path);
  if (result.outcome != DizResult::Outcome::kTaken) {
    outcome.what = "skipped: " + terminalText(skipReason(result));
    return outcome;
  }
  outcome.state = State::kTaken;
  outcome.what = terminalText(result.entryName) + ", " + linesText(result.text);
  outcome.description = std::move(result.text);
  return outcome;
}

// The file's line in its directory's DESCRIPT.ION, reflowed as the import
// reflows a listing's description (it is one line, as a listing's is).
Outcome fromDescriptIon(const DescriptIon& descriptIon, const CodePage& page, const std::string& onDisk) {
  Outcome outcome;
  const std::string* line = descriptIon.find(onDisk);
  std::string text = line ? importedDescription(descriptIon.inCodePage(*line, page)) : std::string();
  if (text.empty()) {
    outcome.what = descriptIon.path().empty() ? "skipped: no DESCRIPT.ION"
                                              : std::string("skipped: no description in ") + terminalText(descriptIon.path());
    return outcome;
  }
  outcome.state = State::kTaken;
  outcome.what = "DESCRIPT.ION, " + linesText(text);
  outcome.description = std::move(text);
  return outcome;
}

class DizRun {
 public:
  DizRun(Invocation& invocation, const DizOptions& options) : invocation_(invocation), options_(options) {}

  int run() {
    std::string message;
    if (!options_.fromDescriptIon && !archivesReadable(message)) return fail(invocation_, message);
    // A user who may not write the filebase learns it before the archives
    // are read, not after.
    if (!options_.dryRun && !fsys::UpkeepWriter::mayWrite(invocation_.directory, message))
      return fail(invocation_, message);
    {
      std::unique_ptr<fsys::FilebaseReader> reader = openFilebase(invocation_);
      if (!reader) return kFailed;
      loadAreaNames(invocation_, config_);
      int exitCode = kDone;
      if (!readCandidates(*reader, exitCode)) return exitCode;
    }
    if (!readArchives()) return kFailed;
    candidates_.reset();
    if (!options_.dryRun && taken_ > 0 && !store()) return kFailed;
    return report();
  }

 private:
  bool spillFailed(RecordSpill& file) {
    fail(invocation_, file.error() + "; nothing was changed");
    return false;
  }

  // The first phase: the records and their download paths, read in one
  // snapshot without any lock, so that an import can run meanwhile, and
  // put aside in the candidates' file, one download path after another.
  bool readCandidates(fsys::FilebaseReader& reader, int& exitCode) {
    auto readFailedHere = [&] {
      exitCode = fail(invocation_, "cannot read the filebase: " + reader.error() + "; nothing was changed");
      return false;
    };
    std::optional<std::int64_t> area;
    if (options_.area && !(area = areaArgument(invocation_, config_, *options_.area))) {
      exitCode = kFailed;
      return false;
    }
    if (area) {
      bool exists = false;
      if (!reader.areaExists(*area, exists)) return readFailedHere();
      if (!exists) {
        exitCode = noAreaInFilebase(invocation_, config_, *area);
        return false;
      }
    }
    if (!candidates_->open() || !results_.open()) {
      exitCode = kFailed;
      return spillFailed(candidates_->error().empty() ? results_ : *candidates_);
    }
    bool spilled = true;
    Spilled record;
    const auto which = options_.replace ? fsys::FilebaseReader::Described::kAny
                                        : fsys::FilebaseReader::Described::kWithout;
    if (!reader.forEachFileByPath(area, which, [&](const fsys::FileRecord& f) {
          if (!options_.replace && hasDescription(f)) return true;
          if (groups_.empty() || groups_.back().pathIndex != f.pathIndex) {
            groups_.emplace_back();
            groups_.back().pathIndex = f.pathIndex;
            groups_.back().begin = candidates_->size();
          }
          record.file = {*f.id, f.area, f.pathIndex, f.name.value_or(""), hasDescription(f),
                         hasDescription(f) ? hashOf(f.description) : 0};
          std::uint64_t offset = 0;
          spilled = candidates_->append(encode(record), offset);
          ++groups_.back().files;
          groups_.back().end = candidates_->size();
          ++files_;
          return spilled;
        }))
      return readFailedHere();
    if (!spilled || !candidates_->flush()) {
      exitCode = kFailed;
      return spillFailed(*candidates_);
    }
    for (PathGroup& group : groups_)
      if (group.pathIndex && !reader.pathOf(*group.pathIndex, group.downloadPath)) return readFailedHere();
    return true;
  }

  // The archives, still without a lock: reading them may take long (each
  // within its bounds), and an import must not wait for it. One download
  // directory at a time, as the import goes through them; each result is
  // put aside beside its candidate.
  bool readArchives() {
    BoundedArchiveReader archives(invocation_.archiveWorker, options_.bounds);
    auto search = makeDiskDirectorySearch();
    Progress progress(invocation_.err, invocation_.errIsTerminal, "files");
    std::string bytes;
    Spilled record;
    for (PathGroup& group : groups_) {
      const std::optional<std::string>& downloadPath = group.downloadPath;
      std::string directory;
      if (downloadPath) {
        directory = BoardConfig::localDirectory(*downloadPath, invocation_.directory);
        search->enterDirectory(directory);
      }
      std::string label = group.pathIndex ? config_.label(*group.pathIndex + 1) : std::string("(no path)");
      DescriptIon descriptIon;
      if (options_.fromDescriptIon && downloadPath && !descriptIon.readDirectory(directory)) {
        invocation_.out.flush();
        invocation_.err << "fsys: " << terminalText(descriptIon.path()) << " cannot be read\n";
      }
      RecordSpill::Cursor cursor(*candidates_, group.begin, group.end);
      const std::uint64_t resultsBegin = results_.size();
      std::uint64_t done = 0, offset = 0;
      while (cursor.next(bytes, offset)) {
        if (!decode(bytes, record)) return spillFailed(*candidates_);
        const Candidate& c = record.file;
        progress.update(label, done++, group.files);
        std::optional<FoundFile> found;
        if (downloadPath) found = search->find(c.name);
        if (!found) {
          record.outcome = Outcome();
          record.outcome.what = downloadPath ? "skipped: not on disk in " + terminalText(*downloadPath)
                                             : std::string("skipped: no download path is recorded for it");
        } else {
          record.outcome = options_.fromDescriptIon
                               ? fromDescriptIon(descriptIon, config_.codePageOf(c.area), std::string(found->name))
                               : readArchive(archives, inFilebaseDirectory(directory, std::string(found->name)));
        }
        taken_ += record.outcome.state == State::kTaken;
        if (!results_.append(encode(record), offset)) return spillFailed(results_);
      }
      if (!cursor.done()) return spillFailed(*candidates_);
      group.begin = resultsBegin;
      group.end = results_.size();
      progress.update(label, group.files, group.files);
    }
    search->leaveDirectory();
    return results_.flush() || spillFailed(results_);
  }

  // The second phase: one short transaction stores what was read, for
  // each record that is still as it was read. The dry run never takes it.
  bool store() {
    std::unique_ptr<fsys::UpkeepWriter> writer = openUpkeepWriter(invocation_);
    if (!writer) return false;
    RecordSpill::Cursor cursor(results_, 0, results_.size());
    std::string bytes;
    std::uint64_t offset = 0;
    Spilled record;
    while (cursor.next(bytes, offset)) {
      if (!decode(bytes, record)) return spillFailed(results_);
      if (record.outcome.state != State::kTaken) continue;
      const std::int64_t id = record.file.id;
      std::optional<fsys::FileRecord> now;
      if (!writer->fileById(id, now)) {
        fail(invocation_, "cannot read the filebase: " + writer->error() + "; nothing was changed");
        return false;
      }
      if (!unchanged(record.file, now)) {
        const char state = static_cast<char>(now ? State::kChanged : State::kRemoved);
        if (!results_.overwrite(offset, 0, std::string_view(&state, 1))) return spillFailed(results_);
        --taken_;
        continue;
      }
      if (!writer->setDescription(id, record.outcome.description)) {
        fail(invocation_, "cannot store the description of record " + std::to_string(id) + ": " + writer->error() +
                              "; nothing was changed");
        return false;
      }
    }
    if (!cursor.done()) return spillFailed(results_);
    return commitUpkeep(invocation_, *writer);
  }

  // Every candidate in stored order, as the filebase holds them: the
  // download paths' runs of results merged by record id.
  int report() {
    struct Run {
      std::unique_ptr<RecordSpill::Cursor> cursor;
      Spilled current;
    };
    // The buffers of all runs together stay within a few MiB, whatever
    // the number of download paths.
    const std::size_t buffer =
        std::clamp<std::size_t>((std::size_t{4} << 20) / std::max<std::size_t>(groups_.size(), 1), 512,
                                std::size_t{64} << 10);
    std::vector<Run> runs(groups_.size());
    using Next = std::pair<std::int64_t, std::size_t>;  // id, run
    std::priority_queue<Next, std::vector<Next>, std::greater<Next>> order;
    std::string bytes;
    std::uint64_t offset = 0;
    auto advance = [&](std::size_t index) {
      Run& run = runs[index];
      if (!run.cursor->next(bytes, offset)) return run.cursor->done();
      if (!decode(bytes, run.current)) return false;
      order.emplace(run.current.file.id, index);
      return true;
    };
    auto readBackFailed = [&] {
      return fail(invocation_, "cannot read back what was found: " + results_.error() +
                                   (options_.dryRun || taken_ == 0 ? "; nothing was changed"
                                                                   : "; the descriptions were stored"));
    };
    for (std::size_t i = 0; i < groups_.size(); ++i) {
      runs[i].cursor = std::make_unique<RecordSpill::Cursor>(results_, groups_[i].begin, groups_[i].end, buffer);
      if (!advance(i)) return readBackFailed();
    }
    const char* verb = options_.dryRun ? "would take " : "took ";
    while (!order.empty()) {
      const std::size_t index = order.top().second;
      order.pop();
      const Spilled& s = runs[index].current;
      const Candidate& c = s.file;
      invocation_.out << (c.area ? config_.label(*c.area) : "-") << "  " << terminalText(c.name, config_.codePageOf(c.area))
                      << "  record " << c.id << ": ";
      switch (s.outcome.state) {
        case State::kTaken: invocation_.out << verb << s.outcome.what; break;
        case State::kSkipped: invocation_.out << s.outcome.what; break;
        case State::kChanged: invocation_.out << "skipped: the record changed while its archive was read"; break;
        case State::kRemoved: invocation_.out << "skipped: the record was removed while its archive was read"; break;
      }
      invocation_.out << '\n';
      if (!advance(index)) return readBackFailed();
    }
    invocation_.out << (options_.dryRun ? "fsys diz --dry-run: " : "fsys diz: ") << files_
                    << (files_ == 1 ? " file" : " files") << ", " << (options_.dryRun ? "would take " : "took ")
                    << taken_ << (taken_ == 1 ? " description" : " descriptions") << ", skipped " << files_ - taken_
                    << (options_.dryRun ? "; nothing was changed" : "") << '\n';
    return kDone;
  }

  Invocation& invocation_;
  const DizOptions& options_;
  BoardConfig config_;
  // The candidates go once their archives are read.
  std::unique_ptr<RecordSpill> candidates_ = std::make_unique<RecordSpill>();
  RecordSpill results_;
  std::vector<PathGroup> groups_;
  std::uint64_t files_ = 0, taken_ = 0;
};

int runDiz(Invocation& invocation, const DizOptions& options) { return DizRun(invocation, options).run(); }

}  // namespace

void addDizCommand(CLI::App& app, Invocation& invocation) {
  auto* command = app.add_subcommand(
      "diz", "Take the FILE_ID.DIZ (or DESC.SDI) inside each archive as its description, for the "
             "records without one, in one transaction");
  command->footer("Exit codes: 0 done (also when it skipped archives); 1 no filebase, a foreign or busy filebase, an unknown area or another error (nothing was changed); 2 bad usage. See fsys(1).");
  auto options = std::make_shared<DizOptions>();
  auto area = std::make_shared<std::string>();
  CLI::Option* areaOption =
      command->add_option("--area", *area, "only in this area (number or name)")->type_name("AREA");
  command->add_flag("--replace", options->replace,
                    "also replace the descriptions records have (from the listing)");
  command->add_flag("-n,--dry-run", options->dryRun,
                    "print what would be taken and change nothing (needs only read access)");
  auto from = std::make_shared<std::string>("diz");
  command
      ->add_option("--from", *from,
                   "where the descriptions come from: diz (the archives, the default) or descript-ion "
                   "(the file's line in its directory's DESCRIPT.ION, reflowed as the import reflows)")
      ->check(CLI::IsMember({"diz", "descript-ion"}));
  auto memory = std::make_shared<std::uint64_t>(options->bounds.memoryBytes >> 20);
  auto seconds = std::make_shared<double>(static_cast<double>(options->bounds.time.count()) / 1000);
  command
      ->add_option("--archive-memory", *memory,
                   "memory one archive may take to read, in MiB (default 256); an archive that "
                   "needs more is skipped")
      ->type_name("MIB")
      ->check(CLI::Range(std::uint64_t{64}, std::uint64_t{1} << 20));
  command
      ->add_option("--archive-seconds", *seconds,
                   "time one archive may take to read (default 10); an archive that takes longer "
                   "is skipped")
      ->type_name("SECONDS")
      ->check(CLI::Range(0.001, 86400.0));
  command->callback([&invocation, options, area, areaOption, memory, seconds, from] {
    DizOptions given = *options;
    given.fromDescriptIon = *from == "descript-ion";
    given.bounds.memoryBytes = *memory << 20;
    given.bounds.time = std::chrono::milliseconds(std::llround(*seconds * 1000));
    if (areaOption->count()) given.area = *area;
    invocation.exitCode = runDiz(invocation, given);
  });
}

}  // namespace tarvick::fsys_tool
