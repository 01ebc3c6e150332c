#include "listing/listing_edit.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "board/reflow.h"
#include "fsys_tool_test_support.h"
#include "support/temp_dir.h"

namespace tarvick::fsys_tool {
namespace {

// The demo board's columns, continuation text from column 14 as its
// parameter file has it.
Settings demoSettings(std::int32_t continuation = 14) { return testing::demoListingSettings(continuation); }

ListingEditOptions optionsFor(const Settings& settings, std::size_t wrap = 0) {
  ListingEditOptions options;
  options.settings = settings;
  std::string why;
  options.layout = *filesBbsLayout(settings, why);
  options.wrap = wrap;
  return options;
}

fsys::FileRecord record(std::int64_t id, const std::string& name, std::int64_t downloads,
                        std::optional<std::string> description, std::int64_t area = 1) {
  fsys::FileRecord f;
  f.id = id;
  f.name = name;
  f.area = area;
  f.downloads = downloads;
  if (description) f.description = reflowDescription(*description);
  return f;
}

// A filebase of a few records, for the editor.
class TableRecords : public ListingRecords {
 public:
  explicit TableRecords(std::vector<fsys::FileRecord> records) : records_(std::move(records)) {}
  bool named(std::string_view name, std::vector<fsys::FileRecord>& out) override {
    out.clear();
    std::optional<std::int64_t> area;
    for (const fsys::FileRecord& f : records_)
      if (*f.name == name && (!area || *area == *f.area)) {
        area = f.area;
        out.push_back(f);
      }
    ++lookups;
    return true;
  }
  bool forEach(const std::function<bool(const fsys::FileRecord&)>& row) override {
    for (const fsys::FileRecord& f : records_)
      if (!row(f)) return false;
    return true;
  }
  bool removes(std::string_view name) override { return gone.count(std::string(name)) > 0; }
  int lookups = 0;
  std::set<std::string> gone;  // names whose entries leave the listing

 private:
  std::vector<fsys::FileRecord> records_;
};

// The edited listing as one text, with the pieces handed over.
class TextOutput : public ListingEditOutput {
 public:
  bool kept(std::string_view old, std::string&) override {
    text += old;
    old_ += old;
    return true;
  }
  bool changed(std::string_view old, std::string_view now, std::string&) override {
    EXPECT_NE(old, now);
    text += now;
    old_ += old;
    ++changes;
    return true;
  }
  std::string text;
  std::string old_;  // the old listing, as the editor walked it
  int changes = 0;
};

struct Edited {
  std::string text;
  int changes = 0;
  ListingEditResult result;
};

Edited edit(const std::optional<std::string>& listing, std::vector<fsys::FileRecord> records,
            const ListingEditOptions& options, const std::set<std::string>& gone = {}) {
  tarvick::testing::TempDir dir;
  const std::string path = dir.at("FILES.BBS");
  if (listing) dir.write("FILES.BBS", *listing);
  TableRecords table(std::move(records));
  table.gone = gone;
  TextOutput out;
  Edited edited;
  std::string error;
  EXPECT_TRUE(editListing(path, table, options, out, edited.result, error)) << error;
  // Every byte of the old listing was handed over, in order.
  EXPECT_EQ(out.old_, listing.value_or(""));
  edited.text = out.text;
  edited.changes = out.changes;
  return edited;
}

// The sysop's listing: a header, a rule, an offline entry with its
// continuation line, CR LF, a Ctrl-Z and what an editor left behind it.
const std::string kSysopListing =
    "=====  Utilities  =====\r\n"
    "\r\n"
    "PKZ204G.EXE  [ 42] PKZIP-compatible archiver, version 2.04g.\r\n"
    "             |     Creates and extracts ZIP archives.\r\n"
    "; lines the import passes over\r\n"
    "OLDTOOL.ZIP  [ 99] Removed from the disk long ago.\r\n"
    "             |     Still listed for the record.\r\n"
    "HEXVIEW.ZIP  [  2]\r\n"
    "-------------------------\r\n"
    "\x1a" "editor junk\r\n";

TEST(ListingEdit, OnlyTheEntriesOfKnownFilesChangeAndNewFilesGoBeforeTheCtrlZ) {
  const std::vector<fsys::FileRecord> records = {
      record(1, "PKZ204G.EXE", 47, "PKZIP-compatible archiver, version 2.04g. Creates and extracts ZIP archives."),
      record(2, "HEXVIEW.ZIP", 2, "File viewer, hex and ASCII side by side."),
      record(3, "NEWFILE.ZIP", 0, "Uploaded this week."),
  };
  Edited edited = edit(kSysopListing, records, optionsFor(demoSettings()));
  EXPECT_EQ(edited.text,
            "=====  Utilities  =====\r\n"
            "\r\n"
            "PKZ204G.EXE  [ 47] PKZIP-compatible archiver, version 2.04g.\r\n"
            "             |     Creates and extracts ZIP archives.\r\n"
            "; lines the import passes over\r\n"
            "OLDTOOL.ZIP  [ 99] Removed from the disk long ago.\r\n"
            "             |     Still listed for the record.\r\n"
            "HEXVIEW.ZIP  [  2] File viewer, hex and ASCII side by side.\r\n"
            "-------------------------\r\n"
            "NEWFILE.ZIP  [  0] Uploaded this week.\r\n"
            "\x1a" "editor junk\r\n");
  EXPECT_EQ(edited.result.entries, 2);
  EXPECT_EQ(edited.result.updated, 2);
  EXPECT_EQ(edited.result.added, 1);
  EXPECT_TRUE(edited.result.problems.empty());
}

// The entries of files that went with their records (a toss's replaced
// ones) leave with their continuation lines; everything else stays, the
// Ctrl-Z and what follows it too, and a new file still goes before it.
TEST(ListingEdit, TheEntriesOfRemovedFilesLeaveWithTheirContinuationLines) {
  const std::vector<fsys::FileRecord> records = {
      record(1, "PKZ204G.EXE", 42, "PKZIP-compatible archiver, version 2.04g. Creates and extracts ZIP archives."),
      record(2, "HEXVIEW.ZIP", 2, std::nullopt),
      record(3, "NEWFILE.ZIP", 0, "Uploaded this week."),
  };
  Edited edited = edit(kSysopListing, records, optionsFor(demoSettings()), {"PKZ204G.EXE", "HEXVIEW.ZIP"});
  EXPECT_EQ(edited.text,
            "=====  Utilities  =====\r\n"
            "\r\n"
            "; lines the import passes over\r\n"
            "OLDTOOL.ZIP  [ 99] Removed from the disk long ago.\r\n"
            "             |     Still listed for the record.\r\n"
            "-------------------------\r\n"
            "NEWFILE.ZIP  [  0] Uploaded this week.\r\n"
            "\x1a" "editor junk\r\n");
  EXPECT_EQ(edited.result.removed, 2);
  EXPECT_EQ(edited.result.added, 1);
  EXPECT_EQ(edited.result.entries, 0);
  // A last line without its line end leaves as well, the line before it kept whole.
  Edited last = edit("A.ZIP        [  1] first\r\nB.ZIP        [  2] last", {record(1, "B.ZIP", 2, "last")},
                     optionsFor(demoSettings()), {"B.ZIP"});
  EXPECT_EQ(last.text, "A.ZIP        [  1] first\r\n");
  EXPECT_TRUE(last.result.changed());
}

TEST(ListingEdit, AListingAsTheFilebaseHasItIsHandedOverUnchanged) {
  const std::vector<fsys::FileRecord> records = {
      record(1, "PKZ204G.EXE", 42, "PKZIP-compatible archiver, version 2.04g. Creates and extracts ZIP archives."),
      record(2, "HEXVIEW.ZIP", 2, std::nullopt),
  };
  Edited edited = edit(kSysopListing, records, optionsFor(demoSettings()));
  EXPECT_EQ(edited.text, kSysopListing);
  EXPECT_EQ(edited.changes, 0);
  EXPECT_FALSE(edited.result.changed());
  // An area whose files were all away at the import: its lines all stay.
  Edited offline = edit(kSysopListing, {}, optionsFor(demoSettings()));
  EXPECT_EQ(offline.text, kSysopListing);
  EXPECT_EQ(offline.changes, 0);
}

// A changed description in the entry's own continuation layout: its
// marker and indent, broken within the width its lines had (77 here).
TEST(ListingEdit, ANewDescriptionTakesTheEntrysOwnContinuationLayout) {
  const std::string listing =
      "TETRIS2.ZIP  [120] Falling blocks, the classic.\n"
      "             + Two players on one keyboard; the speed rises with every level.\n"
      "CHESS.ZIP    [ 55] Chess against the computer.\n";
  const std::string description =
      "Falling blocks, the classic, now in colour. Two players on one keyboard, or one against "
      "the computer; the speed rises with every level, and the music with it.";
  const std::vector<fsys::FileRecord> records = {
      record(1, "TETRIS2.ZIP", 121, description),
      record(2, "CHESS.ZIP", 55, description),
  };
  Edited edited = edit(listing, records, optionsFor(demoSettings()));
  EXPECT_EQ(edited.text,
            "TETRIS2.ZIP  [121] Falling blocks, the classic, now in colour. Two players on\n"
            "             + one keyboard, or one against the computer; the speed rises\n"
            "             + with every level, and the music with it.\n"
            // The next entry had no continuation lines: it takes the layout the
            // listing showed last.
            "CHESS.ZIP    [ 55] Falling blocks, the classic, now in colour. Two players on\n"
            "             + one keyboard, or one against the computer; the speed rises\n"
            "             + with every level, and the music with it.\n");
  EXPECT_TRUE(edited.result.problems.empty());
  // And the edited listing is as the filebase has it: a second edit changes nothing.
  Edited again = edit(edited.text, records, optionsFor(demoSettings()));
  EXPECT_EQ(again.changes, 0);
  EXPECT_EQ(again.text, edited.text);
}

// Without FDESCCONT the import reads no continuation lines: they are
// lines of their own, kept, and a description goes on the file's line.
TEST(ListingEdit, WithoutAContinuationColumnTheLinesUnderAnEntryStay) {
  const std::string listing =
      "TETRIS2.ZIP  [120] Falling blocks.\n"
      "             + Two players.\n";
  Edited edited = edit(listing, {record(1, "TETRIS2.ZIP", 120, "Falling blocks, in colour.")},
                       optionsFor(demoSettings(0)));
  EXPECT_EQ(edited.text,
            "TETRIS2.ZIP  [120] Falling blocks, in colour.\n"
            "             + Two players.\n");
}

// --wrap lays every entry out again, the marker in the FDESCCONT column,
// also an entry whose description did not change.
TEST(ListingEdit, WrapLaysOutEveryEntryAgainWithTheMarkerWhereTheImportReadsIt) {
  const std::string description = "one two three four five six seven eight nine ten eleven twelve";
  const std::string listing = "A.ZIP        [  1] " + description + "\n";
  for (std::int32_t column : {14, 16, 20, 22}) {
    SCOPED_TRACE("FDESCCONT " + std::to_string(column));
    Edited edited = edit(listing, {record(1, "A.ZIP", 1, description)}, optionsFor(demoSettings(column), 45));
    EXPECT_TRUE(edited.result.problems.empty());
    std::string marker(static_cast<std::size_t>(column) - 1, ' ');
    marker += "|";
    EXPECT_NE(edited.text.find("\n" + marker + " "), std::string::npos) << edited.text;
    // What the import makes of it.
    Edited back = edit(edited.text, {record(1, "A.ZIP", 1, description)}, optionsFor(demoSettings(column)));
    EXPECT_EQ(back.changes, 0) << back.text;
  }
}

TEST(ListingEdit, LineEndsByteOrderMarkAndALastLineWithoutLineEndAreKept) {
  struct Case {
    const char* name;
    std::string listing;
    std::string expected;
  } cases[] = {
      {"a byte-order mark before the first entry", "\xEF\xBB\xBF" "A.ZIP        [  1] old\r\n",
       "\xEF\xBB\xBF" "A.ZIP        [  1] new\r\nB.ZIP        [  0]\r\n"},
      {"no line end on the last line", "A.ZIP        [  1] old\r\nC.ZIP        [  5] gone",
       "A.ZIP        [  1] new\r\nC.ZIP        [  5] gone\r\nB.ZIP        [  0]\r\n"},
      {"no line end, then a Ctrl-Z", "A.ZIP        [  1] old\nC.ZIP        [  5] gone\x1a",
       "A.ZIP        [  1] new\nC.ZIP        [  5] gone\nB.ZIP        [  0]\n\x1a"},
      {"the entry is the last line, without a line end", "A.ZIP        [  1] old",
       "A.ZIP        [  1] new\nB.ZIP        [  0]\n"},
      {"mixed line ends: each kept, the first one's for new lines", "; x\r\nA.ZIP        [  1] old\n",
       "; x\r\nA.ZIP        [  1] new\nB.ZIP        [  0]\r\n"},
  };
  for (const Case& c : cases) {
    Edited edited = edit(c.listing, {record(1, "A.ZIP", 1, "new"), record(2, "B.ZIP", 0, std::nullopt)},
                         optionsFor(demoSettings()));
    EXPECT_EQ(edited.text, c.expected) << c.name;
  }
}

// A name listed twice: each line stands for its own record, in order, as
// the import made them; a third line gets the last record again.
TEST(ListingEdit, ANameListedTwiceGivesEachLineItsOwnRecord) {
  const std::string listing =
      "A.ZIP        [  1] first\n"
      "A.ZIP        [  2] second\n"
      "A.ZIP        [  3] third\n";
  Edited edited = edit(listing, {record(1, "A.ZIP", 10, "first one"), record(2, "A.ZIP", 20, "second one")},
                       optionsFor(demoSettings()));
  EXPECT_EQ(edited.text,
            "A.ZIP        [ 10] first one\n"
            "A.ZIP        [ 20] second one\n"
            "A.ZIP        [ 20] second one\n");
  EXPECT_EQ(edited.result.added, 0);
}

TEST(ListingEdit, AMissingListingIsWrittenWholeWithItsHeaders) {
  ListingEditOptions options = optionsFor(demoSettings());
  options.crlf = true;
  options.header = [](std::int64_t area) { return "; area " + std::to_string(area) + "\n"; };
  Edited edited = edit(std::nullopt, {record(1, "A.ZIP", 3, "one"), record(2, "B.ZIP", 4, "two", 2)}, options);
  EXPECT_EQ(edited.text, "; area 1\r\nA.ZIP        [  3] one\r\n; area 2\r\nB.ZIP        [  4] two\r\n");
  EXPECT_FALSE(edited.result.existed);
  EXPECT_EQ(edited.result.added, 2);
}

// Counters in other brackets keep them; one too wide is named.
TEST(ListingEdit, TheCounterKeepsTheListingsBracketsAndAWideOneIsNamed) {
  Edited edited = edit("A.ZIP        (  1) one\nB.ZIP        [  1] two\n",
                       {record(1, "A.ZIP", 7, "one"), record(2, "B.ZIP", 123456, "two")},
                       optionsFor(demoSettings()));
  EXPECT_EQ(edited.text, "A.ZIP        (  7) one\nB.ZIP        [9999 two\n");
  ASSERT_EQ(edited.result.problems.size(), 1u);
  EXPECT_NE(edited.result.problems[0].second.find("does not fit"), std::string::npos);
}

// A continuation line under a file the filebase does not hold stays with
// it, and does not join the entry above.
TEST(ListingEdit, AContinuationUnderAnOfflineEntryIsNotTheEntryAbovesText) {
  const std::string listing =
      "A.ZIP        [  1] here\n"
      "GONE.ZIP     [  1] away\n"
      "             | and its second line\n";
  Edited edited = edit(listing, {record(1, "A.ZIP", 1, "here")}, optionsFor(demoSettings()));
  EXPECT_EQ(edited.changes, 0);
  EXPECT_EQ(edited.text, listing);
}

// Lines the import reads only in part (longer than the 4094 characters of
// its line) or with bytes it never sees (a stray carriage return, what
// follows a NUL): a counter that moved is changed in place and every other
// byte of the line stays; a description that would have to be written
// over the part the import never read is left as it is, and named.
TEST(ListingEdit, OnlyTheCounterOfALineTheImportReadsInPartIsChanged) {
  std::string words;
  for (int k = 0; words.size() < 4600; ++k) words += "word" + std::to_string(k) + " ";
  words.pop_back();
  const std::string longLine = "LONG.ZIP     [  1] " + words + "\r\n";
  const std::string longContinued = "LONG.ZIP     [  1] Short.\r\n             | " + words + "\r\n";
  const std::string stored = words;  // reflowed as the import keeps it: its first 1023 characters
  const std::string counted = "LONG.ZIP     [  7] ";
  const std::string withNul("seen\0unseen\r\n", 13);
  struct Case {
    const char* what;
    std::string listing;
    std::int64_t downloads;
    std::string description;
    std::size_t wrap;
    std::string expected;
    bool named;
  } cases[] = {
      {"a long line, its counter moved", longLine, 7, stored, 0, counted + words + "\r\n", false},
      {"a long line, its counter and description changed", longLine, 7, "Another text.", 0,
       counted + words + "\r\n", true},
      {"a long line under --wrap", longLine, 1, stored, 60, longLine, true},
      {"a long continuation line, the description changed", longContinued, 7, "Another text.", 0,
       counted + "Short.\r\n             | " + words + "\r\n", true},
      {"a stray carriage return", "LONG.ZIP     [  1] one\rtwo\r\n", 7, "onetwo", 0,
       counted + "one\rtwo\r\n", false},
      {"a NUL and what follows it", "LONG.ZIP     [  1] " + withNul, 7, "seen", 0, counted + withNul, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Edited edited = edit(c.listing, {record(1, "LONG.ZIP", c.downloads, c.description)},
                         optionsFor(demoSettings(), c.wrap));
    EXPECT_EQ(edited.text, c.expected);
    std::vector<std::string> problems;
    for (const auto& [area, problem] : edited.result.problems) problems.push_back(problem);
    EXPECT_EQ(problems, c.named ? std::vector<std::string>{"\"LONG.ZIP\": its lines are longer than the 4094 "
                                                           "characters the import reads of a line; its "
                                                           "description is left as it is"}
                                : std::vector<std::string>{});
  }
}

// A continuation line that holds its marker alone adds nothing to the
// description but keeps the run going, as the import reads it; the entry
// keeps it, and a new description takes the layout of the lines with text.
TEST(ListingEdit, AMarkerAloneOnAContinuationLineIsPartOfTheEntry) {
  const std::string listing =
      "A.ZIP        [  1] one\n"
      "             |\n"
      "             |     two\n";
  Edited counted = edit(listing, {record(1, "A.ZIP", 2, "one two")}, optionsFor(demoSettings()));
  EXPECT_EQ(counted.text, "A.ZIP        [  2] one\n             |\n             |     two\n");
  Edited described = edit(listing,
                          {record(1, "A.ZIP", 1,
                                  "one two three four five six seven eight nine ten eleven twelve thirteen "
                                  "fourteen fifteen sixteen")},
                          optionsFor(demoSettings()));
  EXPECT_EQ(described.text,
            "A.ZIP        [  1] one two three four\n"
            "             |     five six seven eight\n"
            "             |     nine ten eleven\n"
            "             |     twelve thirteen\n"
            "             |     fourteen fifteen\n"
            "             |     sixteen\n");
  EXPECT_TRUE(described.result.problems.empty());
}

// A description its author laid out (a FILE_ID.DIZ that fsys diz took)
// is written as its lines where the import reads continuation lines, in
// the listing's own continuation layout, so that the listing shows it as
// laid out and the import reads its words back; a listing that shows
// those lines already is not changed.
TEST(ListingEdit, ADescriptionLaidOutByItsAuthorIsWrittenAsContinuationLines) {
  const std::string listing =
      "CHESS.ZIP    [ 55] Chess against\n"
      "             + the computer.\n"
      "HEXVIEW.ZIP  [  2]\n"
      "DISKED.ZIP   [  3] Sector-level disk editor. * With undo.\n";
  auto laidOut = [](std::int64_t id, const std::string& name, std::int64_t downloads, const std::string& text) {
    fsys::FileRecord f = record(id, name, downloads, std::nullopt);
    f.description = text;  // stored as diz keeps it, not reflowed
    return f;
  };
  const std::vector<fsys::FileRecord> records = {
      record(1, "CHESS.ZIP", 55, "Chess against the computer."),
      laidOut(2, "HEXVIEW.ZIP", 2, "HEXVIEW 3.0 - file viewer\n  * hex and ASCII side by side\n\n  * 4 KB"),
      laidOut(3, "DISKED.ZIP", 3, "Sector-level disk editor.\n* With undo."),
      laidOut(4, "NEW.ZIP", 0, "NEW 1.0\n  uploaded today"),
  };
  Edited edited = edit(listing, records, optionsFor(demoSettings()));
  EXPECT_EQ(edited.text,
            "CHESS.ZIP    [ 55] Chess against\n"
            "             + the computer.\n"
            "HEXVIEW.ZIP  [  2] HEXVIEW 3.0 - file viewer\n"
            "             +   * hex and ASCII side by side\n"
            "             +\n"
            "             +   * 4 KB\n"
            "DISKED.ZIP   [  3] Sector-level disk editor.\n"
            "             + * With undo.\n"
            "NEW.ZIP      [  0] NEW 1.0\n"
            "             +   uploaded today\n");
  EXPECT_TRUE(edited.result.problems.empty());
  EXPECT_EQ(edited.result.updated, 2);
  Edited again = edit(edited.text, records, optionsFor(demoSettings()));
  EXPECT_EQ(again.changes, 0) << again.text;

  // Continuation lines without a marker cannot carry a blank line: it is
  // left out, the run of lines going on.
  Edited unmarked = edit("A.ZIP        [  1] One\n                   two\n",
                         {laidOut(1, "A.ZIP", 1, "Title\n\nBody")}, optionsFor(demoSettings()));
  EXPECT_EQ(unmarked.text, "A.ZIP        [  1] Title\n                   Body\n");
  // Without FDESCCONT the import reads no continuation line: one line.
  Edited bare = edit(listing, records, optionsFor(demoSettings(0)));
  EXPECT_NE(bare.text.find("HEXVIEW.ZIP  [  2] HEXVIEW 3.0 - file viewer * hex and ASCII side by side * 4 KB\n"),
            std::string::npos)
      << bare.text;
}

// An edit of chosen entries (describe, remove) changes those entries alone:
// the counters the filebase has moved on, the file it has that the listing
// lacks, and every other line stay as they are.
TEST(ListingEdit, OnlyTheChosenEntriesChange) {
  const std::vector<fsys::FileRecord> records = {
      record(1, "PKZ204G.EXE", 47, "PKZIP-compatible archiver, version 2.04g. Creates and extracts ZIP archives."),
      record(2, "HEXVIEW.ZIP", 9, "File viewer, hex and ASCII side by side."),
      record(3, "NEWFILE.ZIP", 0, "Uploaded this week."),
      record(4, "OLDTOOL.ZIP", 99, "Withdrawn."),
  };
  const std::string head = "=====  Utilities  =====\r\n\r\n";
  const std::string pkz =
      "PKZ204G.EXE  [ 42] PKZIP-compatible archiver, version 2.04g.\r\n"
      "             |     Creates and extracts ZIP archives.\r\n";
  const std::string comment = "; lines the import passes over\r\n";
  const std::string old =
      "OLDTOOL.ZIP  [ 99] Removed from the disk long ago.\r\n"
      "             |     Still listed for the record.\r\n";
  const std::string hex = "HEXVIEW.ZIP  [  2]\r\n";
  const std::string tail = "-------------------------\r\n\x1a" "editor junk\r\n";
  struct Case {
    const char* what;
    EntryEdits edits;
    std::string expected;
    std::int64_t updated, removed, added = 0;
  } cases[] = {
      {"nothing chosen", {{}, {}, {}}, kSysopListing, 0, 0},
      {"an entry with continuation lines removed", {{}, {1}, {}}, head + comment + old + hex + tail, 0, 1},
      {"the last entry removed", {{}, {2}, {}}, head + pkz + comment + old + tail, 0, 1},
      {"two removed", {{}, {1, 4}, {}}, head + comment + hex + tail, 0, 2},
      {"a description written, its counter kept",
       {{4}, {}, {}},
       head + pkz + comment + "OLDTOOL.ZIP  [ 99] Withdrawn.\r\n" + hex + tail, 1, 0},
      {"a bare entry described, another removed",
       {{2}, {4}, {}},
       // in the continuation layout of the listing's entry above it
       head + pkz + comment + "HEXVIEW.ZIP  [  2] File viewer, hex and ASCII side\r\n             |     by side.\r\n" +
           tail,
       1, 1},
      {"a record the listing does not name", {{3}, {3}, {}}, kSysopListing, 0, 0},
      {"a record added before the Ctrl-Z, in the layout of the entries above",
       {{}, {}, {3}},
       head + pkz + comment + old + hex + "-------------------------\r\nNEWFILE.ZIP  [  0] Uploaded this week.\r\n" +
           "\x1a" "editor junk\r\n",
       0, 0, 1},
      {"a record the listing names already is not added again", {{}, {}, {2}}, kSysopListing, 0, 0},
  };
  for (const Case& c : cases) {
    ListingEditOptions options = optionsFor(demoSettings());
    options.only = c.edits;
    Edited edited = edit(kSysopListing, records, options);
    EXPECT_EQ(edited.text, c.expected) << c.what;
    EXPECT_EQ(edited.result.updated, c.updated) << c.what;
    EXPECT_EQ(edited.result.removed, c.removed) << c.what;
    EXPECT_EQ(edited.result.added, c.added) << c.what;
  }
}

TEST(ListingEdit, ARemovedFirstEntryLeavesTheByteOrderMark) {
  ListingEditOptions options = optionsFor(demoSettings());
  options.only = EntryEdits{{}, {1}, {}};
  Edited edited = edit(std::string("\xEF\xBB\xBF") + "A.ZIP        [  1] One.\nB.ZIP        [  2] Two.\n",
                       {record(1, "A.ZIP", 1, "One."), record(2, "B.ZIP", 2, "Two.")}, options);
  EXPECT_EQ(edited.text, "\xEF\xBB\xBF" "B.ZIP        [  2] Two.\n");
}

}  // namespace
}  // namespace tarvick::fsys_tool
