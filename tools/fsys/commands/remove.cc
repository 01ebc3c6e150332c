// fsys remove NAME... [--area AREA] [--keep-file] [--dry-run]: a file taken
// off the board: its record with its description and index entries (one
// transaction of the upkeep writer), its entry in the area's listing, and
// the file itself unless --keep-file. The order is board_edit.h's: the
// listing first, then the commit, then the file.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <unistd.h>

#include "board/listing.h"
#include "commands/board_edit.h"
#include "commands/file_move.h"
#include "fsys/upkeep.h"
#include "listing/listing_area.h"
#include "text/display_text.h"

namespace tarvick::fsys_tool {
namespace {

// What the command line gives, before it is checked: area is the text as typed, and runRemove puts
// the number found for it into matching.area.
struct RemoveOptions {
  std::vector<std::string> names;
  std::optional<std::string> area;
  NameMatching matching;
  bool keepFile = false;
  bool dryRun = false;
  std::size_t backups = 3;
};

// Kept beside the filebase, so that the next run on the same board finds it.
std::string removalJournal(const Invocation& invocation) {
  return inFilebaseDirectory(invocation.directory, "fsys-remove.journal");
}

// Counts a refusal and goes on: one refused name does not stop the others. Flushing the output
// first keeps the message in its place among the lines already printed.
void refuse(Invocation& invocation, const std::string& why, int& refused) {
  ++refused;
  invocation.out.flush();
  invocation.err << "fsys: " << why << '\n';
}

int runRemove(Invocation& invocation, RemoveOptions options) {
  // A real run holds the filebase from the first read on, so that what is
  // decided is what gets removed; a dry run needs only to read it.
  BoardConfig config;
  FilesBbsLayout layout;
  if (!loadBoard(invocation, config, layout)) return kFailed;
  // An area that is given but unknown ends the run here; otherwise the names would be looked for
  // in every area.
  if (options.area && !(options.matching.area = areaArgument(invocation, config, *options.area))) return kFailed;
  if (!options.dryRun && !finishHalfEdits(invocation, config, layout)) return kFailed;
  std::unique_ptr<fsys::UpkeepWriter> writer;
  if (!options.dryRun && !(writer = openUpkeepWriter(invocation))) return kFailed;
  std::unique_ptr<fsys::FilebaseReader> reader = openFilebase(invocation);
  if (!reader) return kFailed;

  std::vector<fsys::FileRecord> matches;
  std::vector<std::string> refusals;
  // A name that cannot be settled becomes a refusal, while false means that the filebase could not
  // be read.
  if (!matchNames(*reader, config, options.names, options.matching, matches, refusals))
    return readFailed(invocation, *reader);
  int refused = 0;
  for (const std::string& r : refusals) refuse(invocation, r, refused);

  RemovalSettings settings{options.keepFile, options.dryRun, options.backups, "fsys remove"};
  // The count of refusals goes along, so that the total line and the exit code take in the names
  // refused before any record was touched.
  return removeRecords(invocation, config, layout, reader, writer.get(), matches, refused, settings);
}

}  // namespace

// Deletes the files that an earlier run had noted but not yet deleted when it was stopped. No
// journal means nothing is owed. The filebase decides line by line whether a file may go.
bool finishHalfRemovals(Invocation& invocation) {
  std::ifstream in(removalJournal(invocation));
  if (!in) return true;
  std::unique_ptr<fsys::FilebaseReader> reader = openFilebase(invocation);
  if (!reader) return false;
  invocation.out.flush();
  invocation.err << "fsys: " << terminalText(removalJournal(invocation))
                 << ": an earlier fsys remove was cut short; it is made to its end first\n";
  for (std::string line; std::getline(in, line);) {
    // A line is area, name and path with tabs between. In "1\tA.ZIP\t/b/A.ZIP" the tabs are at 1
    // and 7, so the name is the 5 characters from 2 and the path starts at 8. A line without two
    // tabs or without a number in front is passed over.
    const std::size_t a = line.find('\t'), b = a == std::string::npos ? a : line.find('\t', a + 1);
    if (b == std::string::npos) continue;
    std::int64_t area = 0;
    if (parseNumberArgument(line.substr(0, a), area) != NumberArgument::kOk) continue;
    const std::string name = line.substr(a + 1, b - a - 1), path = line.substr(b + 1);
    // A record of the name in the area: the removal never committed (or
    // the file came back), and the file is the board's still.
    bool kept = false;
    // One record is proof enough, so the callback stops the search at the first.
    if (!reader->forEachFileNamed(name, area, [&](const fsys::FileRecord&) {
          kept = true;
          return false;
        }))
      return readFailed(invocation, *reader) == kDone;
    // A file that cannot be deleted, perhaps because it is gone already, is passed over without a
    // word.
    if (kept || ::unlink(path.c_str()) != 0) continue;
    invocation.out << "finished removing  " << terminalText(path) << '\n';
  }
  ::unlink(removalJournal(invocation).c_str());
  return true;
}

// Shared by fsys remove and the prune by age. A real run takes the records out inside the open
// transaction, rewrites the listings, notes the files, commits, and only then deletes them. A dry
// run goes through the same planning with writer null and stops short of every change. The reader
// is passed by reference because it has to be closed here before the commit.
int removeRecords(Invocation& invocation, const BoardConfig& config, const FilesBbsLayout& layout,
                  std::unique_ptr<fsys::FilebaseReader>& reader, fsys::UpkeepWriter* writer,
                  const std::vector<fsys::FileRecord>& matches, int refusedBefore, const RemovalSettings& settings) {
  int refused = refusedBefore;
  BoardEdit edit(invocation, *reader, config, layout);
  // Asked once for each area; an empty string means that its listing can be edited.
  std::map<std::int64_t, std::string> listingRefusals;
  std::vector<fsys::FileRecord> removing;
  for (const fsys::FileRecord& f : matches) {
    AreaListing& listing = edit.listingOf(f);
    auto known = listingRefusals.find(listing.area);
    if (known == listingRefusals.end())
      known = listingRefusals.emplace(listing.area, edit.refusalOf(listing, settings.dryRun)).first;
    const std::string name = terminalText(f.name.value_or(""), config.codePageOf(f.area));
    if (!known->second.empty()) {
      // The record is kept as well, so that filebase and listing go on agreeing about the file.
      refuse(invocation, name + " is kept: " + terminalText(known->second), refused);
      continue;
    }
    if (writer) {
      // The record as the transaction sees it: another writer may have
      // changed the filebase between the read and the lock.
      std::optional<fsys::FileRecord> now;
      if (!writer->fileById(*f.id, now))
        return fail(invocation, "cannot read the filebase: " + writer->error() + "; nothing was changed");
      // Acting on the id alone could take out a record that now stands for another file, so name
      // and area have to be as they were read.
      if (!now || now->name != f.name || now->area != f.area) {
        refuse(invocation, name + ": record " + std::to_string(*f.id) + " changed while fsys read it; run again",
               refused);
        continue;
      }
      // Takes effect only with commitUpkeep; a return before that leaves the record in the
      // filebase.
      if (!writer->removeFile(*f.id))
        return fail(invocation, "cannot remove record " + std::to_string(*f.id) + ": " + writer->error() +
                                    "; nothing was changed");
    }
    // Marks the entry for edit.apply, which changes the listings further down.
    listing.edits.removed.insert(*f.id);
    removing.push_back(f);
  }

  // The line is put together before anything changes, but a real run prints it only after the
  // commit, when it has become true.
  struct Planned {
    std::string line;
    std::optional<std::string> file;
  };
  // Runs parallel to removing: planned[k] belongs to removing[k], and the journal below relies on
  // it.
  std::vector<Planned> planned;
  for (const fsys::FileRecord& f : removing) {
    AreaListing& listing = edit.listingOf(f);
    Planned p;
    p.line = std::string(settings.dryRun ? "would remove  " : "removed  ") +
             (f.area ? config.label(*f.area) : "-") + "  " +
             terminalText(f.name.value_or(""), config.codePageOf(f.area)) + "  record " + std::to_string(*f.id);
    // Without a directory there is nowhere to look, and the record goes without a file.
    if (!listing.directory.empty()) p.file = findInAnyCase(listing.directory, f.name.value_or(""));
    if (settings.keepFile)
      p.line += p.file ? ", keeping " + terminalText(*p.file) : "";
    else
      p.line += p.file ? ", " + terminalText(*p.file) : ", no file on disk";
    planned.push_back(std::move(p));
  }
  // A dry run prints its lines here, ahead of what edit.apply has to show for the listings.
  if (settings.dryRun)
    for (const Planned& p : planned) invocation.out << p.line << '\n';

  FileReplacer replacer(settings.backups);
  // Comes before the commit: when a listing cannot be changed, the run ends with the records still
  // in the filebase.
  if (!edit.apply(settings.dryRun, replacer)) return kFailed;
  for (const fsys::FileRecord& f : removing) {
    const AreaListing& listing = edit.listingOf(f);
    // Only a dry run says for which records no listing entry was found; a real run shows it in the
    // count of entries.
    if (!edit.edited().count(*f.id) && settings.dryRun)
      invocation.out << "  " << terminalText(f.name.value_or(""), config.codePageOf(f.area)) << ": "
                     << (listing.path ? "not in " + terminalText(*listing.path) : std::string("no listing"))
                     << '\n';
  }
  std::size_t files = 0;
  bool lostFile = false;
  if (!settings.dryRun) {
    // The files to delete are noted before the commit: a run killed after
    // it leaves them for the next write to delete, one whose commit never
    // happened leaves records that keep them.
    std::string journal;
    // With --keep-file the journal stays empty and is not written.
    for (std::size_t k = 0; k < planned.size(); ++k)
      if (planned[k].file && !settings.keepFile)
        journal += std::to_string(removing[k].area.value_or(0)) + "\t" + removing[k].name.value_or("") + "\t" +
                   *planned[k].file + "\n";
    std::string error;
    // Has to be on disk before the commit; a run killed between commit and deletion would
    // otherwise leave files that no record points to.
    if (!journal.empty() && !writeDurably(removalJournal(invocation), journal, error))
      return fail(invocation, terminalText(error) + "; nothing was changed");
    // No read may hold a snapshot of the filebase while the change is
    // folded into filebase.db, which would stay without it unsaid.
    reader.reset();
    // After a failed commit the records still stand and keep their files, so the journal is
    // dropped. The reader is closed by now, so edit may be asked only for results it already has.
    if (!commitUpkeep(invocation, *writer)) {
      ::unlink(removalJournal(invocation).c_str());
      return kFailed;
    }
    for (Planned& p : planned) {
      invocation.out << p.line;
      if (p.file && !settings.keepFile) {
        // The record is gone already, so a file that cannot be deleted does not stop the rest; its
        // line gives the reason.
        if (std::remove(p.file->c_str()) == 0) {
          ++files;
        } else {
          lostFile = true;
          invocation.out << " (the file is left: " << std::strerror(errno) << ")";
        }
      }
      invocation.out << '\n';
    }
    ::unlink(removalJournal(invocation).c_str());
  } else {
    // Each file that would go adds 1, so that the total matches that of a real run.
    for (const Planned& p : planned) files += p.file && !settings.keepFile;
  }
  std::size_t entries = 0;
  for (const auto& [id, found] : edit.edited()) entries += found;
  // The command's name comes from the caller: with --keep-file, one pruned file gives "fsys prune:
  // removed 1 record, 1 listing entry, 0 files".
  invocation.out << settings.command << (settings.dryRun ? " --dry-run: would remove " : ": removed ")
                 << countText(static_cast<std::int64_t>(removing.size()), "record", "records") << ", "
                 << countText(static_cast<std::int64_t>(entries), "listing entry", "listing entries") << ", "
                 << countText(static_cast<std::int64_t>(files), "file", "files")
                 << (refused ? "; " + countText(refused, "name", "names") + " refused" : std::string())
                 << (settings.dryRun ? "; nothing was changed" : "") << '\n';
  // A file left behind outranks refused names in the exit code.
  if (lostFile) {
    invocation.exitCode = kFailed;
    return kFailed;
  }
  return refused || edit.problems() ? kNeedsAttention : kDone;
}


// Declares the subcommand. Nothing is run here: the callback starts runRemove once the command
// line has been parsed.
void addRemoveCommand(CLI::App& app, Invocation& invocation) {
  auto* command = app.add_subcommand(
      "remove", "Take files off the board: the record, the listing entry and the file, in one run");
  command->footer(
      "Exit codes: 0 removed; 1 no filebase, a foreign or busy filebase, a listing or file that could not be "
      "changed; 2 bad usage; 3 some names were refused (no such file, several areas without --area, a listing "
      "whose columns do not fit tarvick.prm). See fsys(1).");
  // Shared, because the parser writes into these after this function has returned; the callback's
  // copies keep them alive. The invocation is held by reference and has to outlive the parsing.
  auto options = std::make_shared<RemoveOptions>();
  auto area = std::make_shared<std::string>();
  command->add_option("NAME", options->names, "the file names, byte for byte as the listing has them")
      ->required()
      ->type_name("");
  CLI::Option* areaOption =
      command->add_option("--area", *area, "only in this area (number or name)")->type_name("AREA");
  command->add_flag("-i,--ignore-case", options->matching.ignoreCase,
                    "let A-Z and a-z match each other (reads every record)");
  command->add_flag("--all", options->matching.all,
                    "take * and ? in NAME as wildcards, removing every file they match");
  command->add_flag("--keep-file", options->keepFile, "leave the file on disk");
  command->add_flag("-n,--dry-run", options->dryRun,
                    "print what would be removed, with the diff of each listing, and change nothing");
  command
      ->add_option("--backups", options->backups,
                   "old listings kept, newest first as FILES.BBS.bak, FILES.BBS.bak.1, ... (default 3)")
      ->type_name("N")
      ->check(CLI::Range(0, 99));
  command->callback([&invocation, options, area, areaOption] {
    RemoveOptions given = *options;
    // The area is handed on only if the option was given, so that an empty --area is not taken for
    // none.
    if (areaOption->count()) given.area = *area;
    invocation.exitCode = runRemove(invocation, given);
  });
}

}  // namespace tarvick::fsys_tool
