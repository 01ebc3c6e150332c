// fsys prune --duplicates | --missing: merges the records that a second
// import doubled (each file's records into its oldest one, which takes from
// the others what they know better) and removes the records whose file has
// gone from its download directory (--older-than and --max-files, the purge
// by age, are prune_age's). Everything happens in one transaction
// of the filebase library's upkeep writer: killed at any moment, the
// filebase is as before or fully pruned.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <numeric>
#include <unordered_map>
#include <vector>

#include "board/directory_search.h"
#include "board_config.h"
#include "command.h"
#include "commands/duplicate_merge.h"
#include "disk_lookup.h"
#include "commands/prune_age.h"
#include "fsys/upkeep.h"
#include "progress.h"
#include "spill_file.h"
#include "text/display_text.h"

namespace tarvick::fsys_tool {
namespace {

struct PruneOptions {
  bool duplicates = false;
  bool missing = false;
  bool missingDirectories = false;  // also the records of a download directory that is gone
  bool dryRun = false;
  std::optional<std::string> area;
};

// A download directory whose records were kept because it could not be
// read whole: nothing there may be taken for missing.
struct UnreadDirectory {
  std::string label;
  std::string directory;
  int error = 0;
  std::size_t records = 0;
};

// One prune as it goes: every record is dealt with as it is read, and
// nothing of the board is held but the counts. The report is written as
// it is found, into files of its own where it must wait: a real run
// prints it only once the transaction has committed, and the records
// found missing, which are looked for first, are reported after the
// merges.
struct PruneRun {
  PruneRun(Invocation& i, fsys::UpkeepWriter& w, const BoardConfig& c, const PruneOptions& o,
           std::optional<std::int64_t> a)
      : invocation(i), writer(w), config(c), options(o), area(a) {}

  Invocation& invocation;
  fsys::UpkeepWriter& writer;
  const BoardConfig& config;
  const PruneOptions& options;
  std::optional<std::int64_t> area;

  SpillFile mergeReport;    // a real run's merges, until the commit
  SpillFile missingReport;  // the records found missing, until the merges are reported
  // A dry run's records found missing, which take no part in a merge
  // (a real run has removed them before it looks for duplicates).
  std::vector<std::int64_t> missingIds;
  std::size_t missing = 0, duplicates = 0, merges = 0, unchecked = 0;
  std::vector<UnreadDirectory> unread;
  // Set when a change failed, as against a read: its own message.
  std::string changeFailed;
  // Where the spellings of a name that differ in case are looked up on
  // disk: a stat or three a name, and a directory read once when that
  // would cost less. Only names that an area holds in several spellings
  // come here, so a board doubled by a second import costs no lookup.
  DiskLookup disk;
  // The download path and local directory of each path index looked at.
  struct Place {
    std::optional<std::string> downloadPath;
    std::string directory;
  };
  std::map<std::int64_t, Place> places;

  std::ostream& mergeOut() { return options.dryRun ? invocation.out : mergeReport.stream(); }
};

std::string recordsText(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " record" : " records");
}

std::string idsText(const std::vector<std::int64_t>& ids) {
  std::string text = ids.size() == 1 ? "record " : "records ";
  for (std::size_t i = 0; i < ids.size(); ++i) text += (i ? ", " : "") + std::to_string(ids[i]);
  return text;
}

std::string yesNo(const std::optional<std::int64_t>& flag) {
  return !flag ? "unset" : *flag ? "yes" : "no";
}

// Per file what stays and where each field comes from, as the dry run
// shows it before and the run after. `onDisk` is the file's name on disk
// when the records spell it in different cases.
void writeMerge(std::ostream& out, const fsys::FileRecord& kept, const MergePlan& p,
                const std::string& onDisk, const BoardConfig& config, bool dryRun) {
  const fsys::FileRecord& v = p.values;
  const CodePage& page = config.codePageOf(kept.area);
  out << (dryRun ? "would merge  " : "merged  ") << (kept.area ? config.label(*kept.area) : "-") << "  "
      << terminalText(kept.name.value_or(""), page) << "  into record " << p.kept << ", removing "
      << idsText(p.removed) << '\n';
  if (p.spellings)
    out << "    name " << terminalText(v.name ? *v.name : kept.name.value_or(""), page) << ": from record " << p.fileFrom
        << ", the newest; the names differ in case only and are one file on disk, "
        << terminalText(onDisk, page) << '\n';
  out << "    size " << (v.size ? std::to_string(*v.size) : "unset") << ", date " << dateOf(v.dateWord) << ' '
      << timeOf(v.timeWord) << ", downloadable " << yesNo(v.downloadable) << ", listed " << yesNo(v.listed)
      << ": from record " << p.fileFrom << ", the newest\n";
  out << "    downloads " << (v.downloads ? std::to_string(*v.downloads) : "unset") << ": from record "
      << p.downloadsFrom << ", the largest count\n";
  if (p.reflowedIn)
    out << "    description: from record " << *p.descriptionFrom << ", whose lines record " << *p.reflowedIn
        << ", the newest that has one, holds reflowed\n";
  else if (p.descriptionFrom)
    out << "    description: from record " << *p.descriptionFrom << ", the newest that has one\n";
  else
    out << "    description: none of them has one\n";
}

// A record whose file is gone: reported, and in a real run removed at once.
bool takeMissing(PruneRun& run, const fsys::FileRecord& f, const std::string& reason) {
  const BoardConfig& config = run.config;
  run.missingReport.stream() << (run.options.dryRun ? "would remove" : "removed") << "  "
                             << (f.area ? config.label(*f.area) : "-") << "  "
                             << terminalText(f.name.value_or(""), config.codePageOf(f.area)) << "  record "
                             << *f.id << "  " << dateOf(f.dateWord) << ": " << reason << '\n';
  ++run.missing;
  if (run.options.dryRun) {
    if (run.options.duplicates) run.missingIds.push_back(*f.id);
    return true;
  }
  if (run.writer.removeFile(*f.id)) return true;
  run.changeFailed = "cannot remove record " + std::to_string(*f.id) + ": " + run.writer.error();
  return false;
}

bool pruneMissing(PruneRun& run) {
  // One download directory at a time, as the import goes through them:
  // the records come grouped by path.
  Invocation& invocation = run.invocation;
  fsys::UpkeepWriter& writer = run.writer;
  auto search = makeDiskDirectorySearch();
  Progress progress(invocation.err, invocation.errIsTerminal, "files");
  struct Group {
    std::optional<std::int64_t> pathIndex;
    bool started = false;
    std::optional<std::string> downloadPath;
    std::string directory;
    std::string label;
    int error = 0;
    bool skipped = false;  // no path, or a directory that says nothing of its files
    std::uint64_t done = 0;
  } group;
  bool pathOk = true;
  auto start = [&](const std::optional<std::int64_t>& pathIndex) {
    group = Group{};
    group.pathIndex = pathIndex;
    group.started = true;
    if (pathIndex && !writer.pathOf(*pathIndex, group.downloadPath)) pathOk = false;
    group.label = pathIndex ? run.config.label(*pathIndex + 1) : std::string("(no path)");
    if (!group.downloadPath) {
      // Without a recorded download path there is nowhere to look: such a
      // record is kept, never taken for missing.
      group.skipped = true;
      return;
    }
    group.directory = BoardConfig::localDirectory(*group.downloadPath, invocation.directory);
    search->enterDirectory(group.directory);
    // A directory that could not be read (no permission, a loop of links,
    // an unmounted disk) says nothing of its files: its records are kept
    // and the area reported. One that does not exist at all loses its
    // records only when the sysop asked for that.
    group.error = search->listingError();
    const bool vanished = group.error == ENOENT || group.error == ENOTDIR;
    if (group.error != 0 && !(vanished && run.options.missingDirectories)) {
      run.unread.push_back({group.label, group.directory, group.error, 0});
      group.skipped = true;
    }
  };
  if (!writer.forEachFileByPath(run.area, [&](const fsys::FileRecord& f) {
        if (!group.started || group.pathIndex != f.pathIndex) start(f.pathIndex);
        if (!pathOk) return false;
        if (group.skipped) {
          if (group.downloadPath) ++run.unread.back().records;
          else ++run.unchecked;
          return true;
        }
        progress.update(group.label, ++group.done);
        const std::string name = f.name.value_or("");
        if (group.error == 0 && search->find(name)) return true;
        return takeMissing(run, f,
                           terminalText(inFilebaseDirectory(group.directory, name)) +
                               (group.error == 0 ? " is not on disk"
                                                 : " is not on disk: its download directory is gone"));
      }) ||
      !pathOk || !run.changeFailed.empty())
    return false;
  search->leaveDirectory();
  std::sort(run.missingIds.begin(), run.missingIds.end());
  return true;
}

// Whether two names are one name to the board's file system: equal but
// for the case of ASCII letters.
bool sameButForCase(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  if (!a || !b) return a == b;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a->size() == b->size() &&
         std::equal(a->begin(), a->end(), b->begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// Whether the import's name match finds a file for `name` in the download
// directory of `pathIndex`: then `directory` is that directory and
// `onDisk` the file's name there. `pathOk` goes false when the filebase
// could not be read.
bool fileOnDisk(PruneRun& run, const std::optional<std::int64_t>& pathIndex, const std::string& name,
                std::string& directory, std::string& onDisk, bool& pathOk) {
  if (!pathIndex) return false;
  auto place = run.places.find(*pathIndex);
  if (place == run.places.end()) {
    PruneRun::Place p;
    if (!run.writer.pathOf(*pathIndex, p.downloadPath)) {
      pathOk = false;
      return false;
    }
    if (p.downloadPath) p.directory = BoardConfig::localDirectory(*p.downloadPath, run.invocation.directory);
    place = run.places.emplace(*pathIndex, std::move(p)).first;
  }
  const PruneRun::Place& p = place->second;
  if (!p.downloadPath || !searchPathFits(*p.downloadPath, name.size())) return false;
  std::optional<std::string> found = run.disk.present(p.directory, name);
  if (!found) return false;
  directory = p.directory;
  onDisk = *found;
  return true;
}

// The records of one area whose names are equal but for ASCII case, in
// stored order, parted into the records of one file each, in the order
// of their oldest records: records of exactly the same name are one
// file's, as ever; names that differ in case are when the import's name
// match finds a file for them in the same download directory, which it
// then does for every spelling alike (the case of a letter is no matter
// to it) and always the same file. Without a file on disk nothing tells
// which file a record was of, and its spelling stays apart. `onDisk` is
// the disk's name for each part that joins spellings.
bool filesOf(PruneRun& run, const std::vector<fsys::FileRecord>& group,
             std::vector<std::vector<fsys::FileRecord>>& files, std::vector<std::string>& onDisk) {
  files.clear();
  onDisk.clear();
  const bool oneSpelling = std::all_of(group.begin(), group.end(),
                                       [&](const fsys::FileRecord& f) { return f.name == group.front().name; });
  if (oneSpelling) {
    files.push_back(group);
    onDisk.emplace_back();
    return true;
  }
  std::vector<std::size_t> part(group.size());
  std::iota(part.begin(), part.end(), std::size_t{0});
  auto root = [&part](std::size_t i) {
    while (part[i] != i) i = part[i] = part[part[i]];
    return i;
  };
  auto join = [&](std::size_t a, std::size_t b) {
    a = root(a);
    b = root(b);
    if (a != b) part[std::max(a, b)] = std::min(a, b);
  };
  std::unordered_map<std::string, std::size_t> bySpelling;
  std::unordered_map<std::string, std::size_t> byDirectory;  // the first record whose file is there
  std::unordered_map<std::string, std::string> diskName;     // by directory
  bool pathOk = true;
  for (std::size_t i = 0; i < group.size(); ++i) {
    const std::string name = group[i].name.value_or("");
    if (auto [at, added] = bySpelling.emplace(name, i); !added) join(at->second, i);
    std::string directory, found;
    if (!fileOnDisk(run, group[i].pathIndex, name, directory, found, pathOk)) {
      if (!pathOk) return false;
      continue;
    }
    if (auto [at, added] = byDirectory.emplace(directory, i); !added) join(at->second, i);
    diskName.emplace(directory, found);
  }
  std::vector<std::size_t> partOf(group.size(), group.size());  // index into `files` by root
  for (std::size_t i = 0; i < group.size(); ++i) {
    const std::size_t r = root(i);
    if (partOf[r] == group.size()) {
      partOf[r] = files.size();
      files.emplace_back();
      onDisk.emplace_back();
    }
    files[partOf[r]].push_back(group[i]);
  }
  // Spellings join through the file of a directory.
  for (const auto& [directory, first] : byDirectory)
    if (std::string& name = onDisk[partOf[root(first)]]; name.empty()) name = diskName[directory];
  return true;
}

// The names with several records, one name's records in every spelling
// at a time (the writer gives them together, oldest first), parted into
// the records of one file each, each planned, queued for the merge (in a
// real run) and reported as soon as its last record is read; records
// found missing take no part. The merges are then made in the order of
// the records' ids (UpkeepWriter::queueMerge).
bool mergeDuplicates(PruneRun& run) {
  std::vector<fsys::FileRecord> group;
  std::vector<std::vector<fsys::FileRecord>> files;
  std::vector<std::string> onDisk;
  bool readOk = true;
  auto flush = [&] {
    if (group.size() >= 2) {
      if (!filesOf(run, group, files, onDisk)) {
        readOk = false;
        return false;
      }
      for (std::size_t i = 0; i < files.size(); ++i) {
        if (files[i].size() < 2) continue;
        MergePlan plan = planMerge(files[i]);
        if (!run.options.dryRun && !run.writer.queueMerge(plan.kept, plan.values, plan.removed)) {
          run.changeFailed = "cannot merge into record " + std::to_string(plan.kept) + ": " + run.writer.error();
          return false;
        }
        writeMerge(run.mergeOut(), files[i].front(), plan, onDisk[i], run.config, run.options.dryRun);
        ++run.merges;
        run.duplicates += plan.removed.size();
      }
    }
    group.clear();
    return true;
  };
  if (!run.options.dryRun && !run.writer.beginQueue()) return false;
  bool ok = run.writer.forEachDuplicatedFile(
      run.area,
      [&](const fsys::FileRecord& f) {
        if (!group.empty() && (group.front().area != f.area || !sameButForCase(group.front().name, f.name)) &&
            !flush())
          return false;
        if (!std::binary_search(run.missingIds.begin(), run.missingIds.end(), *f.id)) group.push_back(f);
        return true;
      },
      fsys::UpkeepWriter::NameMatch::kAnyCase);
  if (!ok || !readOk || !run.changeFailed.empty() || !flush()) return false;
  std::int64_t failedKept = 0;
  if (run.options.dryRun || run.writer.applyQueuedMerges(failedKept)) return true;
  run.changeFailed = "cannot merge into record " + std::to_string(failedKept) + ": " + run.writer.error();
  return false;
}

int runPrune(Invocation& invocation, const PruneOptions& options) {
  std::unique_ptr<fsys::UpkeepWriter> writer = openUpkeepWriter(invocation);
  if (!writer) return kFailed;
  BoardConfig config;
  loadAreaNames(invocation, config);
  std::optional<std::int64_t> area;
  if (options.area && !(area = areaArgument(invocation, config, *options.area))) return kFailed;

  auto readFailedHere = [&] {
    return fail(invocation, "cannot read the filebase: " + writer->error() +
                                "; nothing was changed");
  };
  if (area) {
    bool exists = false;
    if (!writer->areaExists(*area, exists)) return readFailedHere();
    if (!exists) return noAreaInFilebase(invocation, config, *area);
  }
  PruneRun run(invocation, *writer, config, options, area);
  std::string error;
  if ((options.missing && !run.missingReport.open(error)) ||
      (options.duplicates && !options.dryRun && !run.mergeReport.open(error)))
    return fail(invocation, error + "; nothing was changed");
  auto stopped = [&] {
    return run.changeFailed.empty() ? readFailedHere()
                                    : fail(invocation, run.changeFailed + "; nothing was changed");
  };
  // Missing files first: a record of a file that is gone gives nothing to
  // a merge, and its name's other records are merged without it.
  if (options.missing && !pruneMissing(run)) return stopped();
  if (options.duplicates && !mergeDuplicates(run)) return stopped();

  if (!options.dryRun) {
    // The report must be whole before the change is stored: a full
    // temporary directory stops the prune, not only its report.
    if ((options.missing && !run.missingReport.flush(error)) ||
        (options.duplicates && !run.mergeReport.flush(error)))
      return fail(invocation, error + "; nothing was changed");
    if (!commitUpkeep(invocation, *writer)) return kFailed;
    if (options.duplicates && !run.mergeReport.copyTo(invocation.out, error))
      return fail(invocation, "the filebase was pruned, but its report is lost: " + error);
  }
  if (options.missing && !run.missingReport.copyTo(invocation.out, error))
    return fail(invocation, (options.dryRun ? "" : "the filebase was pruned, but its report is lost: ") + error);
  std::string total = std::string(options.dryRun ? "fsys prune --dry-run: would remove "
                                                 : "fsys prune: removed ") +
                      recordsText(run.duplicates + run.missing);
  if (options.duplicates && options.missing)
    total += " (" + std::to_string(run.duplicates) + " duplicate, " + std::to_string(run.missing) +
             " missing)";
  if (run.merges != 0)
    total += ", merging " + std::to_string(run.merges) +
             (run.merges == 1 ? " name into its oldest record" : " names into their oldest records");
  for (const auto& u : run.unread) {
    const bool vanished = u.error == ENOENT || u.error == ENOTDIR;
    invocation.out << "kept  " << u.label << "  " << recordsText(u.records) << ": the download directory "
                   << terminalText(u.directory)
                   << (vanished ? " does not exist" : " cannot be read") << " ("
                   << std::strerror(u.error) << ")"
                   << (vanished ? "; --missing-directories removes them" : "") << '\n';
  }
  if (run.unchecked)
    total += "; " + recordsText(run.unchecked) + " without a recorded download path kept unchecked";
  std::size_t unreadRecords = 0;
  for (const auto& u : run.unread) unreadRecords += u.records;
  if (!run.unread.empty())
    total += "; " + recordsText(unreadRecords) + " in " + std::to_string(run.unread.size()) +
             (run.unread.size() == 1 ? " download directory" : " download directories") +
             " that could not be read kept unchecked";
  total += options.dryRun ? "; nothing was changed" : "";
  invocation.out << total << '\n';
  return run.unread.empty() ? kDone : kNeedsAttention;
}

}  // namespace

void addPruneCommand(CLI::App& app, Invocation& invocation) {
  auto* command = app.add_subcommand(
      "prune", "Merge duplicate records, or remove records of files gone from disk, in one "
               "transaction");
  command->footer("Exit codes: 0 done (also when there was nothing to remove); 1 no filebase, a foreign or busy filebase, an unknown area or another error (nothing was changed); 2 bad usage; 3 done, but the records of a download directory that could not be read were kept unchecked. See fsys(1).");
  auto options = std::make_shared<PruneOptions>();
  auto area = std::make_shared<std::string>();
  command->add_flag("--duplicates", options->duplicates,
                    "merge the records of one file in one area into the oldest (those of exactly "
                    "the same name, and those whose names differ in case only when they are one "
                    "file on disk): the file's size, date, flags and name from the newest, the "
                    "largest download count, the newest description that is not empty (an older "
                    "one of the same words keeps its lines)");
  command->add_flag("--missing", options->missing,
                    "remove the records whose file is no longer in its download directory "
                    "(a directory that cannot be read, or does not exist, keeps its records)");
  command->add_flag("--missing-directories", options->missingDirectories,
                    "with --missing, also remove the records of a download directory that "
                    "does not exist any more");
  CLI::Option* areaOption =
      command->add_option("--area", *area, "only in this area (number or name)")
          ->type_name("AREA");
  command->add_flag("-n,--dry-run", options->dryRun,
                    "print what would be merged and removed and change nothing");
  // The purge by age: files taken off the board as fsys remove takes them.
  auto byAge = std::make_shared<PruneByAge>();
  CLI::Option* olderOption =
      command->add_option("--older-than", byAge->olderThan,
                          "remove the files (record, listing entry and file) dated more than DAYS days ago")
          ->type_name("DAYS")
          ->check(CLI::Range(0, 100000));
  CLI::Option* maxOption =
      command->add_option("--max-files", byAge->maxFiles, "remove the oldest files beyond the newest N of each area")
          ->type_name("N")
          ->check(CLI::Range(0, 100000000));
  CLI::Option* neverOption = command->add_flag(
      "--never-downloaded", byAge->neverDownloaded, "with --older-than or --max-files: only files never downloaded");
  CLI::Option* keepOption = command->add_flag(
      "--keep-file", byAge->keepFile, "with --older-than or --max-files: leave the files on disk");
  command->callback([&invocation, options, area, areaOption, byAge, olderOption, maxOption, neverOption, keepOption] {
    if (olderOption->count() || maxOption->count()) {
      if (options->duplicates || options->missing)
        throw CLI::ValidationError("prune", "--older-than and --max-files remove files; they go without --duplicates "
                                            "and --missing");
      PruneByAge given = *byAge;
      given.dryRun = options->dryRun;
      if (areaOption->count()) given.area = *area;
      invocation.exitCode = runPruneByAge(invocation, given);
      return;
    }
    if (neverOption->count() || keepOption->count())
      throw CLI::ValidationError("prune", "--never-downloaded and --keep-file go with --older-than or --max-files");
    if (!options->duplicates && !options->missing)
      throw CLI::ValidationError("prune", "say what to remove: --duplicates, --missing or both, or --older-than "
                                          "or --max-files");
    if (options->missingDirectories && !options->missing)
      throw CLI::ValidationError("prune", "--missing-directories goes with --missing");
    PruneOptions given = *options;
    if (areaOption->count()) given.area = *area;
    invocation.exitCode = runPrune(invocation, given);
  });
}

}  // namespace tarvick::fsys_tool
