// fsys prune --duplicates | --missing: merges the records that a second
// import doubled (each name's records into its oldest one, which takes from
// the others what they know better) and removes the records whose file has
// gone from its download directory. Everything happens in one transaction
// of the filebase library's upkeep writer: killed at any moment, the
// filebase is as before or fully pruned.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "board_config.h"
#include "command.h"
#include "display_text.h"
#include "duplicate_merge.h"
#include "fsys/upkeep.h"
#include "import/directory_search.h"
#include "progress.h"

namespace tarvick::fsys_tool {
namespace {

struct Removal {
  fsys::FileRecord file;
  std::string reason;
};

// One name's records merged: the kept record as it was stored (without its
// description) and the plan.
struct Merge {
  fsys::FileRecord kept;
  MergePlan plan;
};

struct PruneOptions {
  bool duplicates = false;
  bool missing = false;
  bool missingDirectories = false;  // also the records of a download directory that is gone
  bool dryRun = false;
  std::optional<std::string> area;
};

// The names with several records, one name's records at a time (the
// writer gives them together, oldest first); records found missing are
// removed as such and take no part.
bool collectMerges(fsys::UpkeepWriter& writer, std::optional<std::int64_t> area,
                   const std::set<std::int64_t>& missing, std::vector<Merge>& out) {
  std::vector<fsys::FileRecord> group;
  auto flush = [&] {
    if (group.size() >= 2) {
      Merge merge{group.front(), planMerge(group)};
      merge.kept.description.reset();
      out.push_back(std::move(merge));
    }
    group.clear();
  };
  bool ok = writer.forEachDuplicatedFile(area, [&](const fsys::FileRecord& f) {
    if (!group.empty() && (group.front().area != f.area || group.front().name != f.name)) flush();
    if (!missing.count(*f.id)) group.push_back(f);
    return true;
  });
  flush();
  return ok;
}

// A download directory whose records were kept because it could not be
// read whole: nothing there may be taken for missing.
struct UnreadDirectory {
  std::string label;
  std::string directory;
  int error = 0;
  std::size_t records = 0;
};

bool collectMissing(Invocation& invocation, fsys::UpkeepWriter& writer,
                    std::optional<std::int64_t> area, const BoardConfig& config,
                    const PruneOptions& options, std::vector<Removal>& out, std::size_t& unchecked,
                    std::vector<UnreadDirectory>& unread) {
  // One download directory at a time, as the import goes through them:
  // the records come grouped by path, and only those found missing are
  // kept.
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
    group.label = pathIndex ? config.label(*pathIndex + 1) : std::string("(no path)");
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
    if (group.error != 0 && !(vanished && options.missingDirectories)) {
      unread.push_back({group.label, group.directory, group.error, 0});
      group.skipped = true;
    }
  };
  if (!writer.forEachFileByPath(area, [&](const fsys::FileRecord& f) {
        if (!group.started || group.pathIndex != f.pathIndex) start(f.pathIndex);
        if (!pathOk) return false;
        if (group.skipped) {
          if (group.downloadPath) ++unread.back().records;
          else ++unchecked;
          return true;
        }
        progress.update(group.label, ++group.done);
        const std::string name = f.name.value_or("");
        if (group.error == 0 && search->find(name)) return true;
        out.push_back({f, terminalText(inFilebaseDirectory(group.directory, name)) +
                              (group.error == 0 ? " is not on disk"
                                                : " is not on disk: its download directory is gone")});
        return true;
      }) ||
      !pathOk)
    return false;
  search->leaveDirectory();
  return true;
}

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

// Per name what stays and where each field comes from, as the dry run
// shows it before and the run after.
void writeMerge(std::ostream& out, const Merge& m, const BoardConfig& config, bool dryRun) {
  const MergePlan& p = m.plan;
  const fsys::FileRecord& v = p.values;
  out << (dryRun ? "would merge  " : "merged  ") << (m.kept.area ? config.label(*m.kept.area) : "-") << "  "
      << terminalText(m.kept.name.value_or(""), config.codePageOf(m.kept.area)) << "  into record " << p.kept << ", removing "
      << idsText(p.removed) << '\n';
  out << "    size " << (v.size ? std::to_string(*v.size) : "unset") << ", date " << dateOf(v.dateWord) << ' '
      << timeOf(v.timeWord) << ", downloadable " << yesNo(v.downloadable) << ", listed " << yesNo(v.listed)
      << ": from record " << p.fileFrom << ", the newest\n";
  out << "    downloads " << (v.downloads ? std::to_string(*v.downloads) : "unset") << ": from record "
      << p.downloadsFrom << ", the largest count\n";
  if (p.descriptionFrom)
    out << "    description: from record " << *p.descriptionFrom << ", the newest that has one\n";
  else
    out << "    description: none of them has one\n";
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
  // Missing files first: a record of a file that is gone gives nothing to
  // a merge, and its name's other records are merged without it.
  std::vector<Removal> removals;
  std::size_t unchecked = 0;
  std::vector<UnreadDirectory> unread;
  if (options.missing &&
      !collectMissing(invocation, *writer, area, config, options, removals, unchecked, unread))
    return readFailedHere();
  std::set<std::int64_t> missing;
  for (const auto& r : removals) missing.insert(*r.file.id);
  std::vector<Merge> merges;
  if (options.duplicates && !collectMerges(*writer, area, missing, merges)) return readFailedHere();
  std::size_t duplicates = 0;
  for (const auto& m : merges) duplicates += m.plan.removed.size();

  if (!options.dryRun) {
    for (const auto& m : merges)
      if (!writer->mergeFiles(m.plan.kept, m.plan.values, m.plan.removed))
        return fail(invocation, "cannot merge into record " + std::to_string(m.plan.kept) + ": " +
                                    writer->error() + "; nothing was changed");
    for (const auto& r : removals)
      if (!writer->removeFile(*r.file.id))
        return fail(invocation, "cannot remove record " + std::to_string(*r.file.id) + ": " +
                                    writer->error() + "; nothing was changed");
    if (!commitUpkeep(invocation, *writer)) return kFailed;
  }
  for (const auto& m : merges) writeMerge(invocation.out, m, config, options.dryRun);
  const char* verb = options.dryRun ? "would remove" : "removed";
  for (const auto& r : removals)
    invocation.out << verb << "  " << (r.file.area ? config.label(*r.file.area) : "-") << "  "
                   << terminalText(r.file.name.value_or(""), config.codePageOf(r.file.area)) << "  record "
                   << *r.file.id
                   << "  " << dateOf(r.file.dateWord) << ": " << r.reason << '\n';
  std::string total = std::string(options.dryRun ? "fsys prune --dry-run: would remove "
                                                 : "fsys prune: removed ") +
                      recordsText(duplicates + removals.size());
  if (options.duplicates && options.missing)
    total += " (" + std::to_string(duplicates) + " duplicate, " + std::to_string(removals.size()) +
             " missing)";
  if (!merges.empty())
    total += ", merging " + std::to_string(merges.size()) +
             (merges.size() == 1 ? " name into its oldest record" : " names into their oldest records");
  for (const auto& u : unread) {
    const bool vanished = u.error == ENOENT || u.error == ENOTDIR;
    invocation.out << "kept  " << u.label << "  " << recordsText(u.records) << ": the download directory "
                   << terminalText(u.directory)
                   << (vanished ? " does not exist" : " cannot be read") << " ("
                   << std::strerror(u.error) << ")"
                   << (vanished ? "; --missing-directories removes them" : "") << '\n';
  }
  if (unchecked)
    total += "; " + recordsText(unchecked) + " without a recorded download path kept unchecked";
  std::size_t unreadRecords = 0;
  for (const auto& u : unread) unreadRecords += u.records;
  if (!unread.empty())
    total += "; " + recordsText(unreadRecords) + " in " + std::to_string(unread.size()) +
             (unread.size() == 1 ? " download directory" : " download directories") +
             " that could not be read kept unchecked";
  total += options.dryRun ? "; nothing was changed" : "";
  invocation.out << total << '\n';
  return unread.empty() ? kDone : kNeedsAttention;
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
                    "merge the records with exactly the same name in one area into the oldest: "
                    "the file's size, date and flags from the newest, the largest download "
                    "count, the newest description that is not empty");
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
  command->callback([&invocation, options, area, areaOption] {
    if (!options->duplicates && !options->missing)
      throw CLI::ValidationError("prune", "say what to remove: --duplicates, --missing or both");
    if (options->missingDirectories && !options->missing)
      throw CLI::ValidationError("prune", "--missing-directories goes with --missing");
    PruneOptions given = *options;
    if (areaOption->count()) given.area = *area;
    invocation.exitCode = runPrune(invocation, given);
  });
}

}  // namespace tarvick::fsys_tool
