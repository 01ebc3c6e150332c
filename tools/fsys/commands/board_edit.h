// What the commands that change one file of the board share (fsys remove,
// describe): the files a NAME means, found as fsys show finds them, and
// the entries of those files in their areas' listings edited alone, shown
// as a diff by a dry run.
//
// The order of a run is chosen so that a kill at any moment loses nothing
// the sysop still wants: the filebase's change is made in the writer's
// one transaction but committed only after every listing is in place, and
// a file is deleted only after that commit. Killed before the commit, the
// filebase is as it was and a listing may lack the entry: the same command
// run again finds the record and finishes. Killed after it, the files
// still to delete are in fsys remove's journal, which the next command
// that writes the board finishes (finishHalfEdits()).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board_config.h"
#include "command.h"
#include "file_replacer.h"
#include "fsys/filebase_reader.h"
#include "listing/listing_edit.h"
#include "listing/listing_files_bbs.h"

namespace tarvick::fsys {
class UpkeepWriter;
}

namespace tarvick::fsys_tool {

struct NameMatching {
  std::optional<std::int64_t> area;  // --area
  bool ignoreCase = false;           // -i: A-Z and a-z match each other
  bool all = false;                  // --all: "*" and "?" are wildcards
};

// The records each of `names` means, in id order, each once. A name that
// means none, or files of several areas without --area, or has a wildcard
// without --all, means nothing and is said in `refusals`. False when the
// filebase could not be read.
bool matchNames(fsys::FilebaseReader& reader, const BoardConfig& config, const std::vector<std::string>& names,
                const NameMatching& matching, std::vector<fsys::FileRecord>& matches,
                std::vector<std::string>& refusals);

// An area's listing as an edit of some of its entries sees it.
struct AreaListing {
  std::int64_t area = 0;
  std::string directory;            // local; empty: the area has no download path
  std::optional<std::string> path;  // the listing; none: the directory has none
  EntryEdits edits;
  // The records the entries are written from, where they differ from the
  // filebase's (a new description).
  std::map<std::int64_t, fsys::FileRecord> replaced;
};

// The edits of one run, listing by listing.
class BoardEdit {
 public:
  BoardEdit(Invocation& invocation, fsys::FilebaseReader& reader, const BoardConfig& config,
            const FilesBbsLayout& layout)
      : invocation_(invocation), reader_(reader), config_(config), layout_(layout) {}

  // The listing of the record's area, found the first time.
  AreaListing& listingOf(const fsys::FileRecord& record);
  // The local download directory of an area: the area file's, else the
  // path the import recorded; empty when neither is known.
  std::string directoryOf(const fsys::FileRecord& record);
  // Why the entries of this listing may not be edited (its columns do
  // not fit the parameter file), or nothing. A listing changed since the
  // last import is edited all the same: only the chosen entries change,
  // so nothing another program wrote elsewhere in it is written over.
  std::string refusalOf(const AreaListing& listing, bool dryRun);
  // Each listing with an edit shown as a unified diff (dry run), or
  // edited in place through `replacer`; a listing the edit does not
  // change is left alone. False after saying why (exit code 1).
  bool apply(bool dryRun, FileReplacer& replacer);
  // After apply(): the entries taken out or rewritten per record id.
  const std::map<std::int64_t, bool>& edited() const { return edited_; }
  std::map<std::int64_t, AreaListing>& listings() { return listings_; }
  // Problems the editor named (a description it could not lay out).
  int problems() const { return problems_; }

 private:
  Invocation& invocation_;
  fsys::FilebaseReader& reader_;
  const BoardConfig& config_;
  const FilesBbsLayout& layout_;
  std::map<std::int64_t, AreaListing> listings_;  // by area
  std::map<std::int64_t, bool> edited_;
  int problems_ = 0;
};

// What an earlier run noted and did not finish (it was killed) made to its
// end, saying so: a move (fsys move's journal), and the files of a
// removal that committed (fsys remove's journal). What every command that
// writes the board does first. False after saying why (exit code 1).
bool finishHalfEdits(Invocation& invocation, const BoardConfig& config, const FilesBbsLayout& layout);

// The area names and the parameter file of an edit, and the layout of a
// listing entry the parameter file's columns give. False after saying why
// (exit code 1).
bool loadBoard(Invocation& invocation, BoardConfig& config, FilesBbsLayout& layout);
// The removal's part of that.
bool finishHalfRemovals(Invocation& invocation);

// How fsys remove, and prune by age as it, removes records.
struct RemovalSettings {
  bool keepFile = false;  // the files stay on disk
  bool dryRun = false;    // `writer` is then null
  std::size_t backups = 3;
  std::string command;    // "fsys remove", for the total
};
// Removes `matches` (records read from `reader`; `refusedBefore` names were
// refused already, said on stderr): each record through `writer` in its
// one transaction, its listing entry, then the commit, then the file.
// Prints each and the total; returns the exit code. `reader` is closed
// before the commit: a read open meanwhile would keep the change out of
// filebase.db.
int removeRecords(Invocation& invocation, const BoardConfig& config, const FilesBbsLayout& layout,
                  std::unique_ptr<fsys::FilebaseReader>& reader, fsys::UpkeepWriter* writer,
                  const std::vector<fsys::FileRecord>& matches, int refusedBefore, const RemovalSettings& settings);

// A description typed, read from a file or edited, as an area stores it:
// UTF-8 in the area's code page (a text that is no UTF-8 taken as that
// code page's bytes), then laid out as the import lays out a listing's.
// Nothing, with `why`, when the code page lacks one of its characters.
std::optional<std::string> storedDescription(std::string_view text, const CodePage& page, std::string& why);
// `present` edited in $VISUAL or $EDITOR, as git commit opens it; nothing,
// with `why`, when there is no editor or it failed.
std::optional<std::string> editedText(const std::string& present, std::string& why);

// "area 1 Utilities", for messages.
std::string areaText(const BoardConfig& config, const std::optional<std::int64_t>& area);

}  // namespace tarvick::fsys_tool
