// fsys diz [--area AREA] [--replace] [--dry-run]: the descriptions that the
// archives' authors put inside them. For each record without a description
// (every record with --replace), the file in its download directory is
// opened as an archive and its FILE_ID.DIZ (or DESC.SDI) becomes the
// description. Everything is written in one transaction of the filebase
// library's upkeep writer: killed at any moment, the filebase is as before
// or has every description of the run.
#include <CLI/CLI.hpp>

#include <sys/stat.h>

#include <map>
#include <memory>

#include "board_config.h"
#include "command.h"
#include "display_text.h"
#include "diz_reader.h"
#include "fsys/upkeep.h"
#include "import/directory_search.h"
#include "progress.h"

namespace tarvick::fsys_tool {
namespace {

struct DizOptions {
  bool replace = false;
  bool dryRun = false;
  std::optional<std::string> area;
};

struct Candidate {
  std::int64_t id = 0;
  std::optional<std::int64_t> area;
  std::optional<std::int64_t> pathIndex;
  std::string name;
};

struct Outcome {
  const Candidate* file = nullptr;
  bool taken = false;
  std::string what;  // the entry and its lines when taken, the reason when skipped
  std::string description;
};

bool hasDescription(const fsys::FileRecord& f) { return f.description && !f.description->empty(); }

std::string linesText(const std::string& text) {
  std::size_t lines = 1;
  for (char c : text) lines += c == '\n';
  return std::to_string(lines) + (lines == 1 ? " line" : " lines");
}

// What the file at `path` gives; only regular files are opened, so that a
// fifo or a device named like an upload cannot hold the run.
Outcome readArchive(const Candidate& file, const std::string& path) {
  Outcome outcome;
  outcome.file = &file;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    outcome.what = "skipped: " + terminalText(path) + " is no regular file";
    return outcome;
  }
  DizResult result = readDizFile(path);
  if (result.outcome != DizResult::Outcome::kTaken) {
    outcome.what = "skipped: " + terminalText(skipReason(result));
    return outcome;
  }
  outcome.taken = true;
  outcome.what = terminalText(result.entryName) + ", " + linesText(result.text);
  outcome.description = std::move(result.text);
  return outcome;
}

int runDiz(Invocation& invocation, const DizOptions& options) {
  std::unique_ptr<fsys::UpkeepWriter> writer = openUpkeepWriter(invocation);
  if (!writer) return kFailed;
  BoardConfig config;
  loadAreaNames(invocation, config);
  std::optional<std::int64_t> area;
  if (options.area && !(area = areaArgument(invocation, config, *options.area))) return kFailed;
  auto readFailedHere = [&] {
    return fail(invocation, "cannot read the filebase: " + writer->error() + "; nothing was changed");
  };
  if (area) {
    bool exists = false;
    if (!writer->areaExists(*area, exists)) return readFailedHere();
    if (!exists) return noAreaInFilebase(invocation, config, *area);
  }

  std::vector<Candidate> files;
  if (!writer->forEachFile(area, [&](const fsys::FileRecord& f) {
        if (options.replace || !hasDescription(f))
          files.push_back({*f.id, f.area, f.pathIndex, f.name.value_or("")});
        return true;
      }))
    return readFailedHere();

  // One download directory at a time, as the import goes through them;
  // the report keeps the filebase's order.
  std::map<std::optional<std::int64_t>, std::vector<const Candidate*>> byPath;
  for (const Candidate& c : files) byPath[c.pathIndex].push_back(&c);
  std::map<std::int64_t, Outcome> outcomes;
  auto search = makeDiskDirectorySearch();
  {
    Progress progress(invocation.err, invocation.errIsTerminal, "files");
    for (const auto& [pathIndex, group] : byPath) {
      std::optional<std::string> downloadPath;
      if (pathIndex && !writer->pathOf(*pathIndex, downloadPath)) return readFailedHere();
      std::string directory;
      if (downloadPath) {
        directory = BoardConfig::localDirectory(*downloadPath, invocation.directory);
        search->enterDirectory(directory);
      }
      std::string label = pathIndex ? config.label(*pathIndex + 1) : std::string("(no path)");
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
        outcomes[c->id] = readArchive(*c, inFilebaseDirectory(directory, std::string(found->name)));
      }
      progress.update(label, group.size(), group.size());
    }
    search->leaveDirectory();
  }

  std::size_t taken = 0;
  for (const auto& [id, o] : outcomes) {
    if (!o.taken) continue;
    ++taken;
    if (!options.dryRun && !writer->setDescription(id, o.description))
      return fail(invocation, "cannot store the description of record " + std::to_string(id) + ": " +
                                  writer->error() + "; nothing was changed");
  }
  if (!options.dryRun && !commitUpkeep(invocation, *writer)) return kFailed;

  const char* verb = options.dryRun ? "would take " : "took ";
  for (const Candidate& c : files) {
    const Outcome& o = outcomes[c.id];
    invocation.out << (c.area ? config.label(*c.area) : "-") << "  " << terminalText(c.name) << "  record "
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
  command->add_flag("-n,--dry-run", options->dryRun, "print what would be taken and change nothing");
  command->callback([&invocation, options, area, areaOption] {
    DizOptions given = *options;
    if (areaOption->count()) given.area = *area;
    invocation.exitCode = runDiz(invocation, given);
  });
}

}  // namespace tarvick::fsys_tool
