// fsys move NAME... --to AREA [--from AREA] [--dry-run]: files moved into
// another area: the file into the area's download directory, its record
// into the area (the same record, so that everything kept by its id stays
// with it), its listing entry out of the old area's listing and into the
// new one's, in that listing's columns and continuation layout.
//
// A move is noted in fsys-move.journal, in the filebase's directory,
// before anything is changed, and each of its steps can be made again:
// the file moved (when it is not in the target directory yet), the entry
// added to the target listing (when it names no such file yet) and taken
// out of the source listing, the record moved and committed, the source
// removed (when it was copied). At every moment the file is in one of the
// two directories at least, and listed in one of the listings at least. A
// run that was killed leaves the journal, and the next fsys command that
// writes the board makes the move again to its end, saying so.
#include <CLI/CLI.hpp>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "board/listing.h"
#include "commands/board_edit.h"
#include "commands/file_move.h"
#include "fsys/upkeep.h"
#include "listing/listing_area.h"
#include "text/display_text.h"

namespace tarvick::fsys_tool {
namespace {

constexpr const char* kJournal = "fsys-move.journal";

struct PlannedMove {
  std::int64_t id = 0;
  std::int64_t from = 0;
  std::int64_t to = 0;
};

std::string journalPath(const Invocation& invocation) { return inFilebaseDirectory(invocation.directory, kJournal); }

bool readJournal(const Invocation& invocation, std::vector<PlannedMove>& moves) {
  std::ifstream in(journalPath(invocation));
  if (!in) return false;
  PlannedMove m;
  while (in >> m.id >> m.from >> m.to) moves.push_back(m);
  return true;
}

bool writeJournal(const Invocation& invocation, const std::vector<PlannedMove>& moves, std::string& error) {
  std::string text;
  for (const PlannedMove& m : moves)
    text += std::to_string(m.id) + " " + std::to_string(m.from) + " " + std::to_string(m.to) + "\n";
  if (writeDurably(journalPath(invocation), text, error)) return true;
  error += "; nothing was changed";
  return false;
}

struct MoveOptions {
  std::vector<std::string> names;
  std::string to;
  std::optional<std::string> from;
  NameMatching matching;
  bool dryRun = false;
  std::size_t backups = 3;
};

std::string fileIn(const std::string& directory, const std::string& name) {
  return directory + (directory.empty() || directory.back() == '/' ? "" : "/") + name;
}

bool exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// The moves of `moves` made, or made to their end: each step is skipped
// where it is done. `said` is the line printed for each record moved.
class Mover {
 public:
  Mover(Invocation& invocation, const BoardConfig& config, const FilesBbsLayout& layout, bool copy,
        std::size_t backups)
      : invocation_(invocation), config_(config), layout_(layout), copy_(copy), backups_(backups) {}

  // False after saying why (exit code 1).
  bool run(const std::vector<PlannedMove>& moves, bool finishing) {
    std::unique_ptr<fsys::UpkeepWriter> writer = openUpkeepWriter(invocation_);
    if (!writer) return false;
    std::unique_ptr<fsys::FilebaseReader> reader = openFilebase(invocation_);
    if (!reader) return false;
    BoardEdit edit(invocation_, *reader, config_, layout_);
    struct Step {
      fsys::FileRecord from, to;
      std::string source, target;  // the file in each directory
      bool copied = false;
    };
    std::vector<Step> steps;
    for (const PlannedMove& m : moves) {
      std::optional<fsys::FileRecord> now;
      if (!writer->fileById(m.id, now)) return fail(invocation_, "cannot read the filebase: " + writer->error());
      if (!now) continue;  // removed since: nothing is left to move
      Step s;
      s.from = *now;
      s.from.area = m.from;
      s.from.pathIndex = m.from - 1;
      s.to = *now;
      s.to.area = m.to;
      s.to.pathIndex = m.to - 1;
      const std::string name = now->name.value_or("");
      const std::string sourceDirectory = edit.directoryOf(s.from);
      const std::string targetDirectory = edit.directoryOf(s.to);
      if (targetDirectory.empty())
        return fail(invocation_, areaText(config_, m.to) + " has no download directory; nothing was changed");
      s.target = fileIn(targetDirectory, name);
      if (!sourceDirectory.empty())
        if (std::optional<std::string> found = findInAnyCase(sourceDirectory, name)) s.source = *found;
      std::string error;
      if (!s.source.empty() && !exists(s.target)) {
        if (!moveFileTo(s.source, s.target, copy_, s.copied, error))
          return fail(invocation_, terminalText(error) + "; nothing else was changed");
      } else if (!s.source.empty()) {
        // Both are there: a copy finished before the run was cut short,
        // which has the source's size and modification time. Any other
        // file is not taken for it, and neither is removed.
        struct stat a {}, b {};
        if (::stat(s.source.c_str(), &a) != 0 || ::stat(s.target.c_str(), &b) != 0 || a.st_size != b.st_size ||
            a.st_mtim.tv_sec != b.st_mtim.tv_sec || a.st_mtim.tv_nsec != b.st_mtim.tv_nsec ||
            (a.st_dev == b.st_dev && a.st_ino == b.st_ino))
          return fail(invocation_, terminalText(s.source) + " and " + terminalText(s.target) +
                                       " are both there and are not a file and its copy; nothing else was changed");
        s.copied = true;
      }
      AreaListing& source = edit.listingOf(s.from);
      source.edits.removed.insert(m.id);
      source.replaced[m.id] = s.from;
      AreaListing& target = edit.listingOf(s.to);
      target.edits.added.insert(m.id);
      target.replaced[m.id] = s.to;
      if (!writer->moveFile(m.id, m.to, m.to - 1))
        return fail(invocation_, "cannot move record " + std::to_string(m.id) + ": " + writer->error());
      steps.push_back(std::move(s));
    }
    // The target listings first: until the source listing is written the
    // file is listed twice, never not at all.
    FileReplacer replacer(backups_);
    std::map<std::int64_t, AreaListing> all = std::move(edit.listings());
    for (int pass = 0; pass < 2; ++pass) {
      BoardEdit one(invocation_, *reader, config_, layout_);
      for (auto& [area, listing] : all)
        if ((pass == 0) == !listing.edits.added.empty()) one.listings()[area] = listing;
      if (!one.apply(false, replacer)) return false;
    }
    // No read may hold a snapshot while the change goes into filebase.db.
    reader.reset();
    if (!commitUpkeep(invocation_, *writer)) return false;
    for (const Step& s : steps) {
      invocation_.out << (finishing ? "finished moving  " : "moved  ") << config_.label(*s.from.area) << "  "
                      << terminalText(s.from.name.value_or(""), config_.codePageOf(s.from.area)) << "  record "
                      << *s.from.id << " to " << config_.label(*s.to.area);
      if (s.copied && ::unlink(s.source.c_str()) != 0 && errno != ENOENT)
        invocation_.out << " (" << terminalText(s.source) << " is left: " << std::strerror(errno) << ")";
      invocation_.out << '\n';
    }
    moved_ = steps.size();
    return true;
  }
  std::size_t moved() const { return moved_; }

 private:
  Invocation& invocation_;
  const BoardConfig& config_;
  const FilesBbsLayout& layout_;
  bool copy_;
  std::size_t backups_;
  std::size_t moved_ = 0;
};

int runMove(Invocation& invocation, MoveOptions options) {
  BoardConfig config;
  FilesBbsLayout layout;
  if (!loadBoard(invocation, config, layout)) return kFailed;
  if (!options.dryRun && !finishHalfEdits(invocation, config, layout)) return kFailed;
  std::unique_ptr<fsys::FilebaseReader> reader = openFilebase(invocation);
  if (!reader) return kFailed;
  std::optional<std::int64_t> to = areaArgument(invocation, config, options.to);
  if (!to) return kFailed;
  if (options.from && !(options.matching.area = areaArgument(invocation, config, *options.from))) return kFailed;

  std::vector<fsys::FileRecord> matches;
  std::vector<std::string> refusals;
  if (!matchNames(*reader, config, options.names, options.matching, matches, refusals))
    return readFailed(invocation, *reader);
  int refused = 0;
  auto refuse = [&](const std::string& why) {
    ++refused;
    invocation.out.flush();
    invocation.err << "fsys: " << why << '\n';
  };
  for (const std::string& r : refusals) refuse(r);

  BoardEdit edit(invocation, *reader, config, layout);
  std::vector<PlannedMove> moves;
  std::map<std::int64_t, std::string> listingRefusals;
  auto listingRefusal = [&](const fsys::FileRecord& f) {
    AreaListing& listing = edit.listingOf(f);
    auto known = listingRefusals.find(listing.area);
    if (known == listingRefusals.end())
      known = listingRefusals.emplace(listing.area, edit.refusalOf(listing, options.dryRun)).first;
    return known->second;
  };
  for (const fsys::FileRecord& f : matches) {
    const std::string name = terminalText(f.name.value_or(""), config.codePageOf(f.area));
    fsys::FileRecord there = f;
    there.area = *to;
    there.pathIndex = *to - 1;
    if (f.area == *to) {
      refuse(name + " is in " + areaText(config, *to) + " already");
      continue;
    }
    bool taken = false;
    if (!reader->forEachFileNamed(f.name.value_or(""), *to, [&](const fsys::FileRecord&) {
          taken = true;
          return false;
        }))
      return readFailed(invocation, *reader);
    const std::string targetDirectory = edit.directoryOf(there);
    if (taken) {
      refuse(name + ": " + areaText(config, *to) + " has a file of that name already");
      continue;
    }
    if (targetDirectory.empty()) {
      refuse(name + ": " + areaText(config, *to) + " has no download directory");
      continue;
    }
    if (std::optional<std::string> onDisk = findInAnyCase(targetDirectory, f.name.value_or(""))) {
      refuse(name + ": " + terminalText(*onDisk) + " is there already");
      continue;
    }
    std::string why = listingRefusal(f);
    if (why.empty()) why = listingRefusal(there);
    if (!why.empty()) {
      refuse(name + " is left where it is: " + terminalText(why));
      continue;
    }
    if (std::find_if(moves.begin(), moves.end(), [&](const PlannedMove& m) { return m.id == *f.id; }) != moves.end())
      continue;
    moves.push_back({*f.id, *f.area, *to});
    if (options.dryRun) {
      AreaListing& source = edit.listingOf(f);
      source.edits.removed.insert(*f.id);
      source.replaced[*f.id] = f;
      AreaListing& target = edit.listingOf(there);
      target.edits.added.insert(*f.id);
      target.replaced[*f.id] = there;
      std::optional<std::string> file;
      if (std::string from = edit.directoryOf(f); !from.empty()) file = findInAnyCase(from, f.name.value_or(""));
      invocation.out << "would move  " << config.label(*f.area) << "  " << name << "  record " << *f.id << " to "
                     << config.label(*to) << ": "
                     << (file ? terminalText(*file) + " to " + terminalText(fileIn(targetDirectory, f.name.value_or("")))
                              : std::string("no file on disk"))
                     << '\n';
    }
  }
  std::size_t moved = moves.size();
  if (options.dryRun) {
    FileReplacer replacer(options.backups);
    if (!edit.apply(true, replacer)) return kFailed;
  } else if (!moves.empty()) {
    std::string error;
    if (!writeJournal(invocation, moves, error)) return fail(invocation, error);
    Mover mover(invocation, config, layout, false, options.backups);
    if (!mover.run(moves, false)) return kFailed;
    moved = mover.moved();
    ::unlink(journalPath(invocation).c_str());
  }
  invocation.out << (options.dryRun ? "fsys move --dry-run: would move " : "fsys move: moved ")
                 << countText(static_cast<std::int64_t>(moved), "file", "files") << " to " << config.label(*to)
                 << (refused ? "; " + countText(refused, "name", "names") + " refused" : std::string())
                 << (options.dryRun ? "; nothing was changed" : "") << '\n';
  return refused ? kNeedsAttention : kDone;
}

}  // namespace

bool finishHalfEdits(Invocation& invocation, const BoardConfig& config, const FilesBbsLayout& layout) {
  if (!finishHalfRemovals(invocation)) return false;
  std::vector<PlannedMove> moves;
  if (!readJournal(invocation, moves)) return true;
  invocation.out.flush();
  invocation.err << "fsys: " << terminalText(journalPath(invocation))
                 << ": an earlier fsys move was cut short; it is made to its end first\n";
  Mover mover(invocation, config, layout, false, 3);
  if (!mover.run(moves, true)) return false;
  ::unlink(journalPath(invocation).c_str());
  return true;
}

bool finishHalfEditsOfEarlierRuns(Invocation& invocation) {
  struct stat noted {};
  if (::stat(journalPath(invocation).c_str(), &noted) != 0 &&
      ::stat(inFilebaseDirectory(invocation.directory, "fsys-remove.journal").c_str(), &noted) != 0)
    return true;
  BoardConfig config;
  loadAreaNames(invocation, config);
  if (!config.loadParameters(invocation)) {
    fail(invocation, config.problem() + " (an earlier fsys move or remove was cut short, and its columns say "
                                        "where its listing entries go)");
    return false;
  }
  std::string why;
  std::optional<FilesBbsLayout> layout = filesBbsLayout(config.settings(), why);
  if (!layout) {
    fail(invocation, config.parameterFilePath() + ": " + why);
    return false;
  }
  return finishHalfEdits(invocation, config, *layout);
}

void addMoveCommand(CLI::App& app, Invocation& invocation) {
  auto* command = app.add_subcommand(
      "move", "Move files to another area: the file, its record and its listing entry, in one run");
  command->footer(
      "Exit codes: 0 moved; 1 no filebase, a foreign or busy filebase, a file or listing that could not be "
      "changed; 2 bad usage; 3 some names were refused (no such file, several areas without --from, a name the "
      "target area has, a listing whose columns do not fit tarvick.prm). See fsys(1).");
  auto options = std::make_shared<MoveOptions>();
  auto from = std::make_shared<std::string>();
  command->add_option("NAME", options->names, "the file names, byte for byte as the listing has them")
      ->required()
      ->type_name("");
  command->add_option("--to", options->to, "the area to move them to (number or name)")
      ->required()
      ->type_name("AREA");
  CLI::Option* fromOption =
      command->add_option("--from", *from, "only files of this area (number or name)")->type_name("AREA");
  command->add_flag("-i,--ignore-case", options->matching.ignoreCase,
                    "let A-Z and a-z match each other (reads every record)");
  command->add_flag("--all", options->matching.all, "take * and ? in NAME as wildcards, moving every file they match");
  command->add_flag("-n,--dry-run", options->dryRun,
                    "print what would be moved, with the diff of each listing, and change nothing");
  command
      ->add_option("--backups", options->backups,
                   "old listings kept, newest first as FILES.BBS.bak, FILES.BBS.bak.1, ... (default 3)")
      ->type_name("N")
      ->check(CLI::Range(0, 99));
  command->callback([&invocation, options, from, fromOption] {
    MoveOptions given = *options;
    if (fromOption->count()) given.from = *from;
    invocation.exitCode = runMove(invocation, given);
  });
}

}  // namespace tarvick::fsys_tool
