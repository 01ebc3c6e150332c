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
#include <CLI/CLI.hpp>

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string_view>

#include "board_config.h"
#include "code_page.h"
#include "command.h"
#include "descript_ion.h"
#include "display_text.h"
#include "add_description.h"
#include "archive_worker.h"
#include "diz_reader.h"
#include "fsys/filebase_reader.h"
#include "fsys/upkeep.h"
#include "import/directory_search.h"
#include "progress.h"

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
  std::size_t descriptionHash = 0;
};

struct Outcome {
  const Candidate* file = nullptr;
  bool taken = false;
  std::string what;  // the entry and its lines when taken, the reason when skipped
  std::string description;
};

bool hasDescription(const fsys::FileRecord& f) { return f.description && !f.description->empty(); }

std::size_t hashOf(const std::optional<std::string>& text) {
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
Outcome readArchive(BoundedArchiveReader& reader, const Candidate& file, const std::string& path) {
  Outcome outcome;
  outcome.file = &file;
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
  outcome.taken = true;
  outcome.what = terminalText(result.entryName) + ", " + linesText(result.text);
  outcome.description = std::move(result.text);
  return outcome;
}

// The file's line in its directory's DESCRIPT.ION, reflowed as the import
// reflows a listing's description (it is one line, as a listing's is).
Outcome fromDescriptIon(const DescriptIon& descriptIon, const CodePage& page, const Candidate& file,
                        const std::string& onDisk) {
  Outcome outcome;
  outcome.file = &file;
  const std::string* line = descriptIon.find(onDisk);
  std::string text = line ? importedDescription(descriptIon.inCodePage(*line, page)) : std::string();
  if (text.empty()) {
    outcome.what = descriptIon.path().empty() ? "skipped: no DESCRIPT.ION"
                                              : std::string("skipped: no description in ") + terminalText(descriptIon.path());
    return outcome;
  }
  outcome.taken = true;
  outcome.what = "DESCRIPT.ION, " + linesText(text);
  outcome.description = std::move(text);
  return outcome;
}

// The first phase: the records and their download paths, read in one
// snapshot without any lock, so that an import can run meanwhile.
bool readCandidates(Invocation& invocation, fsys::FilebaseReader* reader, const DizOptions& options,
                    const BoardConfig& config, std::vector<Candidate>& files,
                    std::map<std::int64_t, std::string>& paths, int& exitCode) {
  auto readFailedHere = [&] {
    exitCode = fail(invocation, "cannot read the filebase: " + reader->error() + "; nothing was changed");
    return false;
  };
  std::optional<std::int64_t> area;
  if (options.area && !(area = areaArgument(invocation, config, *options.area))) {
    exitCode = kFailed;
    return false;
  }
  if (area) {
    bool exists = false;
    if (!reader->areaExists(*area, exists)) return readFailedHere();
    if (!exists) {
      exitCode = noAreaInFilebase(invocation, config, *area);
      return false;
    }
  }
  if (!reader->forEachFile(area, [&](const fsys::FileRecord& f) {
        if (options.replace || !hasDescription(f))
          files.push_back({*f.id, f.area, f.pathIndex, f.name.value_or(""), hasDescription(f),
                           hasDescription(f) ? hashOf(f.description) : 0});
        return true;
      }))
    return readFailedHere();
  for (const Candidate& c : files) {
    if (!c.pathIndex || paths.count(*c.pathIndex)) continue;
    std::optional<std::string> path;
    if (!reader->pathOf(*c.pathIndex, path)) return readFailedHere();
    if (path) paths[*c.pathIndex] = *path;
  }
  return true;
}

int runDiz(Invocation& invocation, const DizOptions& options) {
  // A user who may not write the filebase learns it before the archives
  // are read, not after.
  std::string message;
  if (!options.dryRun && !fsys::UpkeepWriter::mayWrite(invocation.directory, message))
    return fail(invocation, message);
  std::vector<Candidate> files;
  std::map<std::int64_t, std::string> paths;
  BoardConfig config;
  {
    std::unique_ptr<fsys::FilebaseReader> reader = openFilebase(invocation);
    if (!reader) return kFailed;
    loadAreaNames(invocation, config);
    int exitCode = kDone;
    if (!readCandidates(invocation, reader.get(), options, config, files, paths, exitCode)) return exitCode;
  }

  // The archives, still without a lock: reading them may take long (each
  // within its bounds), and an import must not wait for it.
  // One download directory at a time, as the import goes through them;
  // the report keeps the filebase's order.
  std::map<std::optional<std::int64_t>, std::vector<const Candidate*>> byPath;
  for (const Candidate& c : files) byPath[c.pathIndex].push_back(&c);
  std::map<std::int64_t, Outcome> outcomes;
  {
    BoundedArchiveReader archives(invocation.archiveWorker, options.bounds);
    auto search = makeDiskDirectorySearch();
    Progress progress(invocation.err, invocation.errIsTerminal, "files");
    for (const auto& [pathIndex, group] : byPath) {
      std::optional<std::string> downloadPath;
      if (pathIndex && paths.count(*pathIndex)) downloadPath = paths[*pathIndex];
      std::string directory;
      if (downloadPath) {
        directory = BoardConfig::localDirectory(*downloadPath, invocation.directory);
        search->enterDirectory(directory);
      }
      std::string label = pathIndex ? config.label(*pathIndex + 1) : std::string("(no path)");
      DescriptIon descriptIon;
      if (options.fromDescriptIon && downloadPath && !descriptIon.readDirectory(directory)) {
        invocation.out.flush();
        invocation.err << "fsys: " << terminalText(descriptIon.path()) << " cannot be read\n";
      }
      std::uint64_t done = 0;
      for (const Candidate* c : group) {
        progress.update(label, done++, group.size());
        std::optional<FoundFile> found;
        if (downloadPath) found = search->find(c->name);
        if (!found) {
          Outcome& missing = outcomes[c->id];
          missing.file = c;
          missing.what = downloadPath ? "skipped: not on disk in " + terminalText(*downloadPath)
                                      : std::string("skipped: no download path is recorded for it");
          continue;
        }
        outcomes[c->id] = options.fromDescriptIon
                              ? fromDescriptIon(descriptIon, config.codePageOf(c->area), *c, std::string(found->name))
                              : readArchive(archives, *c, inFilebaseDirectory(directory, std::string(found->name)));
      }
      progress.update(label, group.size(), group.size());
    }
    search->leaveDirectory();
  }

  // The second phase: one short transaction stores what was read, for
  // each record that is still as it was read. The dry run never takes it.
  std::size_t taken = 0;
  for (const auto& [id, o] : outcomes) taken += o.taken;
  if (!options.dryRun && taken > 0) {
    std::unique_ptr<fsys::UpkeepWriter> writer = openUpkeepWriter(invocation);
    if (!writer) return kFailed;
    for (auto& [id, o] : outcomes) {
      if (!o.taken) continue;
      std::optional<fsys::FileRecord> now;
      if (!writer->fileById(id, now))
        return fail(invocation, "cannot read the filebase: " + writer->error() + "; nothing was changed");
      if (!unchanged(*o.file, now)) {
        o.taken = false;
        o.what = now ? "skipped: the record changed while its archive was read"
                     : "skipped: the record was removed while its archive was read";
        --taken;
        continue;
      }
      if (!writer->setDescription(id, o.description))
        return fail(invocation, "cannot store the description of record " + std::to_string(id) + ": " +
                                    writer->error() + "; nothing was changed");
    }
    if (!commitUpkeep(invocation, *writer)) return kFailed;
  }

  const char* verb = options.dryRun ? "would take " : "took ";
  for (const Candidate& c : files) {
    const Outcome& o = outcomes[c.id];
    invocation.out << (c.area ? config.label(*c.area) : "-") << "  " << terminalText(c.name, config.codePageOf(c.area)) << "  record "
                   << c.id << ": " << (o.taken ? verb : "") << o.what << '\n';
  }
  invocation.out << (options.dryRun ? "fsys diz --dry-run: " : "fsys diz: ") << files.size()
                 << (files.size() == 1 ? " file" : " files") << ", " << (options.dryRun ? "would take " : "took ")
                 << taken << (taken == 1 ? " description" : " descriptions") << ", skipped "
                 << files.size() - taken << (options.dryRun ? "; nothing was changed" : "") << '\n';
  return kDone;
}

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
