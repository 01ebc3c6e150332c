// A FILES.BBS brought up to date with the filebase without losing the
// sysop's own lines. The listing is walked line by line as the import
// reads it: a line that names a file the filebase holds (an entry), with
// the continuation lines under it where the parameter file sets FDESCCONT,
// gets the counter and the description of that file, in the listing's own
// columns; every other line (headers, separators, comments, the entries
// of files that are not on disk, lines the import passes over) stays as it
// is, byte for byte, and so do the line ends and what follows a Ctrl-Z.
// The files of the filebase that the listing does not name are added at
// its end, before the Ctrl-Z. A listing that does not exist is written
// whole.
//
// An entry whose counter and description already read back as the
// filebase has them is left as it is, so a listing that the filebase has
// nothing to add to is not changed at all; of one whose counter alone
// moved, only the counter's columns change. An entry with a line longer
// than the import reads keeps its description as it stands (named among
// the problems): written anew from what the import read, it would lose
// the rest of the line. Memory: one entry and the names of the listing's
// entries, never the area's records.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "board/settings.h"
#include "file_replacer.h"
#include "fsys/records.h"
#include "listing/listing_files_bbs.h"

namespace tarvick::fsys_tool {

// The records a listing's lines are matched with: those of the areas whose
// download directory holds the listing (one area, or several that share
// it). A seam, so that tests need no filebase.
class ListingRecords {
 public:
  virtual ~ListingRecords() = default;
  // The records named exactly `name` (the import finds a record by these
  // bytes), of the first of the areas that has the name, in stored order.
  // False when the filebase could not be read.
  virtual bool named(std::string_view name, std::vector<fsys::FileRecord>& records) = 0;
  // Every record of the areas, area by area in their order, each area's
  // in stored order. A callback returns false to stop.
  virtual bool forEach(const std::function<bool(const fsys::FileRecord&)>& row) = 0;
  // Whether the entries of `name` (a name named() gives records of) leave
  // the listing with their continuation lines: files that went with their
  // records, as those a toss replaces. No name does, but for such a caller.
  virtual bool removes(std::string_view name) {
    static_cast<void>(name);
    return false;
  }
};

// Where the edited listing goes: to its file, or into a diff. The editor
// hands over the old listing from start to end, each piece whole lines
// (or the end of the file).
class ListingEditOutput {
 public:
  virtual ~ListingEditOutput() = default;
  // Lines of the old listing, kept. False with `error` when the output
  // failed.
  virtual bool kept(std::string_view old, std::string& error) = 0;
  // Lines of the old listing (none, for lines added) given as `now`,
  // which differs from them.
  virtual bool changed(std::string_view old, std::string_view now, std::string& error) = 0;
};

// An edit of some entries alone, for the commands that change one file
// (fsys describe, remove): the entries of `rewritten` get their records'
// descriptions (their counters stay as the listing has them, which the
// next --in-place brings up to date), those of `removed` are taken out
// with their continuation lines, the records of `added` that the listing
// does not name yet are added at its end (fsys move), and every other line
// stays byte for byte.
struct EntryEdits {
  std::set<std::int64_t> rewritten;  // record ids
  std::set<std::int64_t> removed;
  std::set<std::int64_t> added;
};

struct ListingEditOptions {
  Settings settings;  // the listing's columns, FDESCCONT among them
  FilesBbsLayout layout;
  // --wrap: every entry's description laid out again, broken at this
  // column onto continuation lines; 0 keeps each entry's own layout.
  std::size_t wrap = 0;
  bool crlf = false;  // the line ends of a listing written whole
  // For a listing written whole: the header block of an area before its
  // files; nullptr for none.
  std::function<std::string(std::int64_t area)> header;
  // Only these entries are edited; none: the whole listing.
  std::optional<EntryEdits> only;
};

struct ListingEditResult {
  bool existed = false;        // the listing was on disk
  std::optional<FileIdentity> read;  // the file read, taken before its first byte
  std::int64_t entries = 0;    // entry lines of known files
  std::int64_t updated = 0;    // of them, the ones that changed
  std::int64_t added = 0;      // files added at the end
  std::int64_t removed = 0;    // entries taken out (ListingRecords::removes, EntryEdits::removed)
  // Why a file is not carried exactly, with its area.
  std::vector<std::pair<std::int64_t, std::string>> problems;
  bool changed() const { return updated > 0 || added > 0 || removed > 0; }
};

// Edits the listing at `path` (which need not exist). False with `error`
// when it cannot be read, or the filebase or the output failed.
bool editListing(const std::string& path, ListingRecords& records,
                 const ListingEditOptions& options, ListingEditOutput& out,
                 ListingEditResult& result, std::string& error);

}  // namespace tarvick::fsys_tool
