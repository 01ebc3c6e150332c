// fsys sum [AREA] [--verify]: the CRC-32 and SHA-256 of every file of the
// board, kept beside its record. A file whose size and modification time
// are those stored costs a stat; the others are read once for both sums,
// in parallel, and stored in short transactions as they come, so that a
// run that is killed keeps what it summed and the next goes on from
// there. --verify reads every file again and changes nothing.
#include <CLI/CLI.hpp>

#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <thread>

#include "board_config.h"
#include "command.h"
#include "disk_lookup.h"
#include "fsys/upkeep.h"
#include "progress.h"
#include "sums/content_sums.h"
#include "sums/sum_pool.h"
#include "text/display_text.h"
#include "text/json_text.h"

namespace tarvick::fsys_tool {
namespace {

// Walks the file records of the filebase on one reader, turns each into a SumJob and hands batches
// of them to a SumPool. Each result comes back through SumRun::take, which counts it, prints a row
// where something needs attention and queues new sums for store. The command's callback fixes the
// options, runSum checks the area and write access, and SumRun::run does the walk. The pool must
// be finished and the reader released before the last store; the summary and exit code are then
// drawn from the shared counts.
enum class SumFormat { kTable, kTsv, kJson };

// What the command line asked for. A jobs value of 0 means not given, and the command's callback
// replaces it before runSum sees it.
struct SumOptions {
  bool verify = false;
  unsigned jobs = 0;
  SumFormat format = SumFormat::kTable;
  std::optional<std::string> area;
};

// The sums waiting for their transaction: a few hundred files, or a
// second's worth, whichever comes first, so that a killed run loses no
// more than that and a waiting import no more than a moment.
constexpr std::size_t kStoreEvery = 512;
constexpr auto kStoreInterval = std::chrono::seconds(1);
// The files a thread of the pool takes at once: as many as make a stat
// each worth the hand-over, or as many bytes as keep the threads equally
// busy on large files.
constexpr std::size_t kBatchFiles = 64;
constexpr std::int64_t kBatchBytes = std::int64_t{4} << 20;

// Tallies by outcome. changedInRead means the file moved under this run's own read, while
// changedSince means it differs from what an earlier run stored. noPath and gone have no verdict
// from the pool: run() counts the first, store() the second.
struct Counts {
  std::uint64_t summed = 0, unchanged = 0, changedInRead = 0, missing = 0, unreadable = 0;
  std::uint64_t verified = 0, rotten = 0, changedSince = 0, notSummed = 0, noPath = 0, gone = 0;
  std::uint64_t bytes = 0;
};

// Divides by 1000, not 1024, and stops at TB, so larger values just grow: 43 gives "43 B", 1500
// gives "1.5 KB", and 10^16 gives "10000.0 TB".
std::string bytesText(double bytes) {
  const char* units[] = {"B", "KB", "MB", "GB", "TB"};
  int unit = 0;
  while (bytes >= 1000 && unit < 4) {
    bytes /= 1000;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, units[unit]);
  return text;
}

// Rounds to whole seconds before choosing the form, so 59.6 gives "1:00" and not "0:60"; 3725
// gives "1:02:05".
std::string durationText(double seconds) {
  const long long s = std::llround(seconds);
  char text[32];
  if (s >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
  return text;
}

// One run of the command. It keeps references to the invocation, the options, the reader's owner
// and the config, so all four must outlive it. take(), store() and report() change its members
// without a lock, so calls to them must not overlap.
class SumRun {
 public:
  SumRun(Invocation& invocation, const SumOptions& options, std::unique_ptr<fsys::FilebaseReader>& reader,
         const BoardConfig& config)
      : invocation_(invocation), options_(options), reader_(reader), config_(config),
        progress_(invocation.err, invocation.errIsTerminal, "files") {}

  int run(std::optional<std::int64_t> area);

 private:
  void take(SumDone& done);
  // Commits the pending sums when they are due, or at once with force. True also means that
  // nothing was due; after one failure it returns false for the rest of the run.
  bool store(bool force);
  void report(const char* verdict, const SumDone& done, const std::string& detail);
  void showProgress(bool force);
  void writeSummary();

  Invocation& invocation_;
  const SumOptions& options_;
  // Let go before the last transaction: its snapshot would hold the log's
  // frames back from that transaction's checkpoint, and a checkpoint that
  // fails when the reader closes says nothing.
  std::unique_ptr<fsys::FilebaseReader>& reader_;
  const BoardConfig& config_;
  Progress progress_;
  Counts counts_;
  // Record id and sums of files read but not yet committed. It is emptied after each transaction,
  // whether that succeeded or not.
  std::vector<std::pair<std::int64_t, fsys::FileSums>> pending_;
  std::chrono::steady_clock::time_point lastStore_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  // Never reset once set: store() refuses further work, the walk in run() stops, and the run ends
  // with kFailed.
  bool storeFailed_ = false;
  bool storedAny_ = false;  // a transaction committed: the last one folds the log in
  // Decides the separators in the JSON list, both between rows and before the closing bracket.
  bool firstRow_ = true;
  // Files dealt with, including those without a path, against the count taken before the walk;
  // both serve only the progress line.
  std::uint64_t done_ = 0, total_ = 0;
  // Set only while the pool in run() is alive; showProgress() reads the live byte count through
  // it.
  SumPool* pool_ = nullptr;
};

// Writes one row for a file that needs attention. The progress line is cleared first, as both
// streams may share a terminal. The name is rendered with the code page of its area, the path
// without one.
void SumRun::report(const char* verdict, const SumDone& done, const std::string& detail) {
  progress_.clear();
  const SumJob& w = done.job;
  std::ostream& out = invocation_.out;
  const CodePage& page = config_.codePageOf(w.area);
  switch (options_.format) {
    case SumFormat::kTable:
      out << verdict << "  " << (w.area ? config_.label(*w.area) : "-") << "  " << terminalText(w.name, page)
          << "  record " << done.job.id << ": " << terminalText(done.job.path) << ' ' << detail << '\n';
      break;
    case SumFormat::kTsv:
      out << verdict << '\t' << numberText(w.area) << '\t' << displayText(w.name, page) << '\t' << done.job.id
          << '\t' << displayText(done.job.path) << '\t' << detail << '\n';
      break;
    case SumFormat::kJson:
      // The separator goes before the row, so no comma trails after the last one, whose line
      // writeSummary() ends.
      out << (firstRow_ ? "\n" : ",\n") << "{\"status\":\"" << verdict << "\",\"id\":" << done.job.id << ",\"area\":";
      writeJsonNumber(out, w.area);
      out << ",\"name\":";
      writeJsonString(out, std::string_view(w.name), page);
      out << ",\"path\":";
      writeJsonString(out, std::string_view(done.job.path));
      out << ",\"detail\":";
      writeJsonString(out, std::string_view(detail));
      out << '}';
      break;
  }
  firstRow_ = false;
}

// Receives each result of the pool. Unchanged, summed, verified and not-summed files are only
// counted; the other verdicts also print a row.
void SumRun::take(SumDone& done) {
  ++done_;
  switch (done.verdict) {
    case SumVerdict::kUnchanged: ++counts_.unchanged; break;
    case SumVerdict::kSummed:
      ++counts_.summed;
      counts_.bytes += static_cast<std::uint64_t>(done.sums.size);
      // The size is added to the byte count before this line, because the sums are moved away
      // here.
      pending_.emplace_back(done.job.id, std::move(done.sums));
      break;
    case SumVerdict::kChangedInRead:
      ++counts_.changedInRead;
      report("changed", done, "changed while it was read: its sums are not stored");
      break;
    case SumVerdict::kMissing:
      ++counts_.missing;
      report("missing", done, std::string("cannot be read: ") + std::strerror(done.error));
      break;
    case SumVerdict::kUnreadable:
      ++counts_.unreadable;
      report("unreadable", done, std::string("cannot be read: ") + std::strerror(done.error));
      break;
    case SumVerdict::kVerified: ++counts_.verified; counts_.bytes += static_cast<std::uint64_t>(done.sums.size); break;
    // The row quotes the stored SHA-256 through job.stored without a check, so this verdict may
    // only come for a job that carried stored sums.
    case SumVerdict::kRotten:
      ++counts_.rotten;
      counts_.bytes += static_cast<std::uint64_t>(done.sums.size);
      report("rotten", done,
             "has the size and time stored with its sums, but another content (SHA-256 " +
                 hexOf(done.sums.sha256) + ", stored " + hexOf(done.job.stored->sha256) + ")");
      break;
    case SumVerdict::kChangedSince:
      ++counts_.changedSince;
      report("modified", done, "changed since it was summed (fsys sum sums it again)");
      break;
    case SumVerdict::kNotSummed: ++counts_.notSummed; break;
  }
  // No timer runs, so the store interval is looked at only when a result arrives. The return value
  // can be dropped because storeFailed_ remembers a failure. Under --verify nothing is ever
  // pending and this returns early.
  store(false);
  showProgress(false);
}

bool SumRun::store(bool force) {
  if (storeFailed_) return false;
  // With nothing pending there is normally nothing to do. A forced call after an earlier commit
  // goes on all the same and commits an empty transaction, so that the log is folded in.
  if (pending_.empty() && !(force && storedAny_)) return true;
  const auto now = std::chrono::steady_clock::now();
  // Either limit is enough: 512 pending sums go at once and 3 go after a second, but 100 after 0.4
  // seconds wait.
  if (!force && pending_.size() < kStoreEvery && now - lastStore_ < kStoreInterval) return true;
  lastStore_ = now;
  progress_.clear();
  // The writer lives only for this call, so between transactions this run holds none open.
  std::unique_ptr<fsys::UpkeepWriter> writer = openUpkeepWriter(invocation_);
  bool ok = writer != nullptr;
  for (std::size_t i = 0; ok && i < pending_.size(); ++i) {
    bool stored = false;
    if (!writer->storeSums(pending_[i].first, pending_[i].second, stored)) {
      fail(invocation_, "cannot store the sums of record " + std::to_string(pending_[i].first) + ": " +
                            writer->error());
      ok = false;
    } else if (!stored) {
      // Removed (a prune) since this run read it: nothing to keep.
      --counts_.summed;
      ++counts_.gone;
    }
  }
  // Reached with ok still true only if every row went through; otherwise the commit is skipped and
  // none of the batch is committed.
  if (ok && !commitUpkeep(invocation_, *writer)) ok = false;
  storedAny_ = storedAny_ || ok;
  if (!ok) {
    storeFailed_ = true;
    counts_.summed -= pending_.size();
  }
  // Dropped after a failure too: this run does not try them again, and a later run finds them
  // still unsummed.
  pending_.clear();
  return ok;
}

void SumRun::showProgress(bool force) {
  if (!invocation_.errIsTerminal) return;
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  // The pool's count includes files still being read, whereas counts_.bytes grows only when a file
  // is finished.
  const std::uint64_t bytes = pool_ ? pool_->bytesRead() : counts_.bytes;
  std::string text = std::to_string(done_) + " of " + std::to_string(total_) + " files, " + bytesText(double(bytes)) +
                     " read";
  if (elapsed > 0.5) text += ", " + bytesText(double(bytes) / elapsed) + "/s";
  // Assumes the remaining files take as long on average as those done: 100 of 400 files after 20
  // seconds gives 20 * 300 / 100 = 60, shown as "1:00 left". The lower bounds keep out a division
  // by zero and wild early guesses.
  if (done_ > 0 && elapsed > 1 && total_ > done_)
    text += ", " + durationText(elapsed * double(total_ - done_) / double(done_)) + " left";
  progress_.line(options_.verify ? "verify" : "sum", text, force);
}

void SumRun::writeSummary() {
  progress_.clear();
  std::ostream& out = invocation_.out;
  // Closes the array that run() opened. Without rows the output reads "[]"; with rows the bracket
  // goes on a line of its own.
  if (options_.format == SumFormat::kJson) {
    out << (firstRow_ ? "" : "\n") << "],\n\"summed\":" << counts_.summed << ",\"unchanged\":" << counts_.unchanged
        << ",\"verified\":" << counts_.verified << ",\"rotten\":" << counts_.rotten
        << ",\"modified\":" << counts_.changedSince << ",\"notSummed\":" << counts_.notSummed
        << ",\"changed\":" << counts_.changedInRead << ",\"missing\":" << counts_.missing
        << ",\"unreadable\":" << counts_.unreadable << ",\"withoutPath\":" << counts_.noPath
        << ",\"bytes\":" << counts_.bytes << "}\n";
    return;
  }
  // Rows only, so that each line of the output is a record for the program reading it.
  if (options_.format == SumFormat::kTsv) return;
  std::string text;
  // Appends a part such as ", 2 unchanged" and leaves out counts of zero.
  auto add = [&](std::uint64_t n, const std::string& what) {
    if (n == 0) return;
    text += (text.empty() ? "" : ", ") + std::to_string(n) + " " + what;
  };
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  if (options_.verify) {
    text = "fsys sum --verify: " + std::to_string(counts_.verified) + (counts_.verified == 1 ? " file" : " files") +
           " as summed (" + bytesText(double(counts_.bytes)) + " read)";
    add(counts_.rotten, "rotten");
    add(counts_.changedSince, "changed since summed");
    add(counts_.notSummed, "not summed");
  } else {
    text = "fsys sum: summed " + std::to_string(counts_.summed) + (counts_.summed == 1 ? " file" : " files") + " (" +
           bytesText(double(counts_.bytes)) + ")";
    add(counts_.unchanged, "unchanged");
    add(counts_.gone, "removed from the filebase meanwhile");
  }
  add(counts_.changedInRead, "changed while read");
  add(counts_.missing, "not on disk");
  add(counts_.unreadable, "unreadable");
  add(counts_.noPath, "without a recorded download path");
  out << text << " in " << durationText(elapsed) << '\n';
}

// Counts the files, walks them while the pool works, waits for the pool, then stores what is left
// and picks the exit code.
int SumRun::run(std::optional<std::int64_t> area) {
  std::int64_t files = 0, summed = 0;
  if (!reader_->countSummed(area, files, summed)) return readFailed(invocation_, *reader_);
  total_ = static_cast<std::uint64_t>(files);
  if (options_.format == SumFormat::kJson) invocation_.out << "{\"files\":[";
  DiskLookup disk(DiskLookup::Reading::kAlways);
  // Local directory by path index, so that each path is read and translated once. An empty value
  // is remembered too, for an index that led to no directory.
  std::map<std::int64_t, std::optional<std::string>> directories;
  // pathRead marks a path lookup that failed inside the callback, which the walk could otherwise
  // not tell from a callback that merely asked it to stop.
  bool readOk = true, pathRead = true;
  {
    SumPool pool(options_.jobs);
    pool_ = &pool;
    auto taken = [this](SumDone& d) { take(d); };
    std::vector<SumJob> batch;
    std::int64_t batchBytes = 0;
    readOk = reader_->forEachFileWithSums(area, [&](const fsys::FileRecord& f,
                                                   const std::optional<fsys::FileSums>& stored) {
      // Returning false ends the walk: without a working store or output, further reading would be
      // wasted.
      if (storeFailed_ || !outputOk(invocation_)) return false;
      std::optional<std::string>* directory = nullptr;
      if (f.pathIndex) {
        auto found = directories.find(*f.pathIndex);
        if (found == directories.end()) {
          std::optional<std::string> path;
          if (!reader_->pathOf(*f.pathIndex, path)) return pathRead = false;
          if (path) path = BoardConfig::localDirectory(*path, invocation_.directory);
          found = directories.emplace(*f.pathIndex, std::move(path)).first;
        }
        directory = &found->second;
      }
      // Either the record has no path index or the index led to no directory. Such a file still
      // counts as done, so that the progress can reach the total.
      if (!directory || !*directory) {
        ++counts_.noPath;
        ++done_;
        return true;
      }
      SumJob job;
      job.id = *f.id;
      job.stored = stored;
      job.verify = options_.verify;
      const std::string name = f.name.value_or("");
      // Looks for the spelling used on disk, so a record SMALL.TXT can find small.txt. If nothing
      // is found, the recorded name is used, and the pool then reports the missing file under a
      // full path.
      std::optional<std::string> onDisk = disk.present(**directory, name);
      job.path = inFilebaseDirectory(**directory, onDisk.value_or(name));
      job.area = f.area;
      job.name = name;
      // A batch of files for one thread: a few small ones, or one large.
      batchBytes += std::max<std::int64_t>(f.size.value_or(0), 0);
      batch.push_back(std::move(job));
      // The size is the recorded one, with absent or negative taken as 0, and it only steers the
      // batching. A file of 5,000,000 bytes passes the 4,194,304 limit and closes its batch at
      // once; 64 files of 1 KB close theirs by count.
      if (batch.size() == kBatchFiles || batchBytes >= kBatchBytes) {
        pool.submit(std::move(batch), taken);
        // A moved-from vector has no guaranteed content, so it is emptied before it is filled
        // again.
        batch.clear();
        batchBytes = 0;
      }
      return true;
    });
    // The last batch is rarely full and has not been submitted by the walk.
    if (readOk) pool.submit(std::move(batch), taken);
    // Runs after a failed walk too, so that the results of batches already submitted are still
    // taken.
    pool.finish(taken);
    pool_ = nullptr;
    readOk = readOk && pathRead;
  }
  if (!readOk) {
    // Sums gathered before the read error are still worth keeping. The reader is not released on
    // this path because readFailed() needs it.
    store(true);
    progress_.clear();
    if (options_.format == SumFormat::kJson) invocation_.out << '\n';
    return readFailed(invocation_, *reader_);
  }
  reader_.reset();
  // Flushes what is below both limits.
  store(true);
  // Covers a failure in the last transaction as well as one that stopped the walk earlier.
  if (storeFailed_) {
    progress_.clear();
    if (options_.format == SumFormat::kJson) invocation_.out << '\n';
    invocation_.err << "fsys: sum stopped; the sums stored before are kept, and the next fsys sum goes on from there\n";
    return kFailed;
  }
  writeSummary();
  if (!outputOk(invocation_)) return writeFailed(invocation_);
  // Files changed since they were summed, not summed or without a path are reported but do not
  // raise the exit code by themselves.
  const bool attention = counts_.rotten || counts_.changedInRead || counts_.missing || counts_.unreadable;
  return attention ? kNeedsAttention : kDone;
}

// Owns the reader and config through start, which is declared before the SumRun that refers to
// them and so is destroyed after it.
int runSum(Invocation& invocation, const SumOptions& options) {
  ReadingStart start;
  if (!startReading(invocation, options.area, start)) return kFailed;
  if (start.area) {
    bool exists = false;
    if (!start.reader->areaExists(*start.area, exists)) return readFailed(invocation, *start.reader);
    if (!exists) return noAreaInFilebase(invocation, start.config, *start.area);
  }
  if (!options.verify) {
    // Held off at once by an import that is running, not after the first
    // files are read: the writer's own busy wait and words.
    std::string message;
    if (!fsys::UpkeepWriter::mayWrite(invocation.directory, message)) return fail(invocation, message);
    // The writer is dropped at once: this only proves that one can be opened now, and each
    // transaction opens its own later.
    if (!openUpkeepWriter(invocation)) return kFailed;
  }
  SumRun run(invocation, options, start.reader, start.config);
  return run.run(start.area);
}

}  // namespace

void addSumCommand(CLI::App& app, Invocation& invocation) {
  auto* command = app.add_subcommand(
      "sum", "Keep the CRC-32 and SHA-256 of every file beside its record (read only where a file changed)");
  command->footer(
      "Exit codes: 0 done; 1 no filebase, a foreign or busy filebase, an unknown area or another error (the sums "
      "stored before stay); 2 bad usage; 3 done, but a file is missing, unreadable or changed while it was read, "
      "or (--verify) its content is no longer the one summed. See fsys(1).");
  // Shared ownership, because CLI11 writes to these values and calls the callback while parsing,
  // after this function has returned.
  auto options = std::make_shared<SumOptions>();
  auto area = std::make_shared<std::string>();
  auto format = std::make_shared<std::string>();
  auto jobs = std::make_shared<unsigned>(0);
  CLI::Option* areaOption =
      command->add_option("AREA", *area, "only the files of this area (number or name)")->type_name("AREA");
  command->add_flag("--verify", options->verify,
                    "read every summed file again and name each whose content changed while its size and "
                    "time stayed (rot); change nothing");
  command->add_option("-j,--jobs", *jobs, "files read at once (default: one per processor)")
      ->type_name("N")
      ->check(CLI::Range(1u, 1024u));
  command->add_option("--format", *format, "table (default), tsv or json")
      ->check(CLI::IsMember({"table", "tsv", "json"}));
  command->callback([&invocation, options, area, areaOption, format, jobs] {
    SumOptions given = *options;
    // Asks whether AREA was given, not whether it is empty, so an empty argument is still passed
    // on as an area.
    if (areaOption->count()) given.area = *area;
    given.format = *format == "json" ? SumFormat::kJson : *format == "tsv" ? SumFormat::kTsv : SumFormat::kTable;
    // The range check refuses an explicit 0, so 0 here means the option was absent.
    // hardware_concurrency() may return 0 when it cannot tell, hence at least one.
    given.jobs = *jobs ? *jobs : std::max(1u, std::thread::hardware_concurrency());
    invocation.exitCode = runSum(invocation, given);
  });
}

}  // namespace tarvick::fsys_tool
