// fsys describe NAME [--area AREA] (TEXT... | --from-file F | --edit)
// [--dry-run]: a file's description replaced, in the filebase (one
// transaction of the upkeep writer) and in its entry of the area's listing,
// reflowed as the import reflows a listing's and in the area's code page.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "commands/board_edit.h"
#include "fsys/upkeep.h"
#include "text/display_text.h"

namespace tarvick::fsys_tool {
namespace {

// Replaces the description of the records a name matches, both in the filebase and in the listing
// that names them. The callback of addDescribeCommand makes sure the text comes from one source,
// and runDescribe turns that text into its stored form, collects the listing edits in a BoardEdit
// and puts the new text into the upkeep writer. The listings are applied before the writer
// commits, so a listing that fails leaves the filebase uncommitted. A dry run takes the same path
// without a writer, and apply is told that it is one.
struct DescribeOptions {
  std::string name;
  std::vector<std::string> text;
  // Empty unless --from-file was given; runDescribe looks at it only when edit is false, and at
  // text only when both are unset.
  std::optional<std::string> fromFile;
  bool edit = false;
  std::optional<std::string> area;
  NameMatching matching;
  bool dryRun = false;
  // Handed to the FileReplacer as the number of old listings to keep; the command line accepts 0
  // to 99.
  std::size_t backups = 3;
};

int runDescribe(Invocation& invocation, DescribeOptions options) {
  BoardConfig config;
  FilesBbsLayout layout;
  if (!loadBoard(invocation, config, layout)) return kFailed;
  // Receives the reason when editedText or storedDescription gives no text.
  std::string why;
  if (options.area && !(options.matching.area = areaArgument(invocation, config, *options.area))) return kFailed;
  // Comes before the filebase is opened, so the records below are read after it has run. A dry run
  // skips it because it may change nothing.
  if (!options.dryRun && !finishHalfEdits(invocation, config, layout)) return kFailed;
  std::unique_ptr<fsys::FilebaseReader> reader = openFilebase(invocation);
  if (!reader) return kFailed;

  std::vector<fsys::FileRecord> matches;
  std::vector<std::string> refusals;
  if (!matchNames(*reader, config, {options.name}, options.matching, matches, refusals))
    return readFailed(invocation, *reader);
  // Unlike fsys count, several records of the name in one area are not refused here: they all get
  // the same text.
  if (!refusals.empty()) {
    invocation.out.flush();
    for (const std::string& r : refusals) invocation.err << "fsys: " << r << "; nothing was changed\n";
    invocation.exitCode = kNeedsAttention;
    return kNeedsAttention;
  }
  // Matches in several areas have been refused, so the first record's area gives the code page for
  // all of them.
  const fsys::FileRecord& first = matches.front();
  const CodePage& page = config.codePageOf(first.area);
  const std::string present = first.description.value_or("");

  std::string given;
  // The editor works on UTF-8 whatever the area's code page is, so its result can go through the
  // same conversion as words from the command line. With several matches it starts from the first
  // one's text.
  if (options.edit) {
    std::optional<std::string> edited = editedText(page.toUtf8(present), why);
    if (!edited) return fail(invocation, why);
    given = *edited;
  } else if (options.fromFile) {
    // Opened as binary so that the bytes reach storedDescription as they stand in the file.
    std::ifstream in(*options.fromFile, std::ios::binary);
    if (!in) return fail(invocation, *options.fromFile + ": cannot read it: " + std::strerror(errno));
    std::ostringstream text;
    text << in.rdbuf();
    given = text.str();
  } else {
    // Blanks inside a word are kept at this point: "2.04g," and " now" join with two blanks, and
    // storedDescription brings them down to one.
    for (const std::string& word : options.text) given += (given.empty() ? "" : " ") + word;
  }
  // No value means the text cannot be stored, such as a euro sign in a cp866 area. Text without
  // words is not an error here; it comes back as an empty string.
  std::optional<std::string> stored = storedDescription(given, page, why);
  if (!stored) return fail(invocation, terminalText(options.name) + ": " + why);
  const std::string name = terminalText(first.name.value_or(""), page);
  if (stored->empty()) {
    // Emptying the text in the editor counts as a change of mind and ends with success, while an
    // empty text from the command line or a file is reported as an error.
    if (options.edit) {
      invocation.out << name << ": the edited text is empty; nothing was changed\n";
      return kDone;
    }
    return fail(invocation, name + ": the description has no words (fsys describe changes it, it does not "
                                   "clear it); nothing was changed");
  }
  // Compares the stored form, not what was typed, so other line breaks or blanks alone make no
  // change. One record that differs is enough to go on, and a record without a description differs
  // because the new text is not empty here.
  bool same = true;
  for (const auto& f : matches) same = same && f.description.value_or("") == *stored;
  if (same) {
    invocation.out << name << ": the description is unchanged; nothing was changed\n";
    return kDone;
  }

  BoardEdit edit(invocation, *reader, config, layout);
  for (const auto& f : matches) {
    AreaListing& listing = edit.listingOf(f);
    // Asked for each match before the writer is opened, so one refused listing stops the command
    // while the edits exist only in memory.
    if (std::string refusal = edit.refusalOf(listing, options.dryRun); !refusal.empty()) {
      invocation.out.flush();
      invocation.err << "fsys: " << name << " is left as it is: " << terminalText(refusal) << '\n';
      invocation.exitCode = kNeedsAttention;
      return kNeedsAttention;
    }
    // The edit gets a copy with the new text under the record's id; matches keeps the old one,
    // which the check in the writer compares against.
    fsys::FileRecord now = f;
    now.description = *stored;
    listing.replaced[*f.id] = now;
    listing.edits.rewritten.insert(*f.id);
  }

  std::unique_ptr<fsys::UpkeepWriter> writer;
  // Opened only once the text is settled, so no writer is held while somebody sits in an editor.
  if (!options.dryRun) {
    if (!(writer = openUpkeepWriter(invocation))) return kFailed;
    for (const auto& f : matches) {
      // The record as the transaction sees it: the text was made from the
      // one read before, perhaps minutes ago in an editor.
      std::optional<fsys::FileRecord> now;
      if (!writer->fileById(*f.id, now))
        return fail(invocation, "cannot read the filebase: " + writer->error() + "; nothing was changed");
      if (!now || now->name != f.name || now->area != f.area || now->description != f.description)
        return fail(invocation, name + ": record " + std::to_string(*f.id) +
                                    " changed since fsys read it; nothing was changed: run again");
      // Every match goes into the one writer before the commit; a failure at the second record
      // returns without committing the first.
      if (!writer->setDescription(*f.id, *stored))
        return fail(invocation, "cannot describe record " + std::to_string(*f.id) + ": " + writer->error() +
                                    "; nothing was changed");
    }
  }
  for (const auto& f : matches) {
    invocation.out << (options.dryRun ? "would describe  " : "described  ") << (f.area ? config.label(*f.area) : "-")
                   << "  " << name << "  record " << *f.id << '\n';
    std::string shown = terminalText(*stored, page, true);
    std::size_t start = 0;
    // Prints each line of the text indented by four blanks. For "ab\ncd" the first round finds the
    // break at 2 and prints "ab", and the second starts at 3, finds none, prints "cd" and stops.
    for (;;) {
      const std::size_t end = shown.find('\n', start);
      invocation.out << "    " << shown.substr(start, end == std::string::npos ? end : end - start) << '\n';
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  FileReplacer replacer(options.backups);
  // Has to come before the commit, as a failure here returns with the filebase change still
  // pending. It also comes before the reader is reset, because edit was built on that reader.
  if (!edit.apply(options.dryRun, replacer)) return kFailed;
  // No read may hold a snapshot while the change goes into filebase.db.
  reader.reset();
  if (!options.dryRun && !commitUpkeep(invocation, *writer)) return kFailed;
  // One record with an entry in a listing is enough for the closing line to mention the listing.
  bool listed = false;
  for (const auto& [id, found] : edit.edited()) listed = listed || found;
  invocation.out << (options.dryRun ? "fsys describe --dry-run: would describe " : "fsys describe: described ")
                 << name << (listed ? " in the filebase and its listing" : " in the filebase (no listing names it)")
                 << (options.dryRun ? "; nothing was changed" : "") << '\n';
  // Problems met in the listings give the exit code for attention even though the description has
  // been stored by now.
  return edit.problems() ? kNeedsAttention : kDone;
}

}  // namespace

void addDescribeCommand(CLI::App& app, Invocation& invocation) {
  auto* command = app.add_subcommand(
      "describe", "Give a file a new description, in the filebase and in its listing entry");
  command->footer(
      "Exit codes: 0 described (or nothing to change); 1 no filebase, a foreign or busy filebase, a character "
      "the area's code page lacks, a listing that could not be changed; 2 bad usage; 3 the name was refused "
      "(no such file, several areas without --area, a listing whose columns do not fit tarvick.prm). "
      "See fsys(1).");
  // Kept alive by the callback's copies, since parsing happens after this function has returned.
  auto options = std::make_shared<DescribeOptions>();
  auto area = std::make_shared<std::string>();
  auto fromFile = std::make_shared<std::string>();
  command->add_option("NAME", options->name, "the file name, byte for byte as the listing has it")
      ->required()
      ->type_name("");
  command->add_option("WORDS", options->text, "the new description, its words joined by blanks (UTF-8, stored in the area's code page)")
      ->type_name("");
  CLI::Option* fileOption =
      command->add_option("--from-file", *fromFile, "take the description from FILE")->type_name("FILE");
  command->add_flag("--edit", options->edit, "edit the present description in $VISUAL or $EDITOR");
  CLI::Option* areaOption =
      command->add_option("--area", *area, "only in this area (number or name)")->type_name("AREA");
  command->add_flag("-i,--ignore-case", options->matching.ignoreCase,
                    "let A-Z and a-z match each other (reads every record)");
  command->add_flag("-n,--dry-run", options->dryRun,
                    "print the new description and the diff of the listing, and change nothing");
  command
      ->add_option("--backups", options->backups,
                   "old listings kept, newest first as FILES.BBS.bak, FILES.BBS.bak.1, ... (default 3)")
      ->type_name("N")
      ->check(CLI::Range(0, 99));
  // Runs after the whole command line is parsed, which is why the sources can be counted here
  // whatever order they were typed in.
  command->callback([&invocation, options, area, areaOption, fromFile, fileOption] {
    DescribeOptions given = *options;
    if (fileOption->count()) given.fromFile = *fromFile;
    // Each source adds 1: WORDS with --edit makes 2 and no source makes 0, and both are refused. A
    // blank argument such as "  " still counts as WORDS and is turned down later for having no
    // words.
    const int sources = !given.text.empty() + static_cast<int>(fileOption->count() > 0) + given.edit;
    if (sources != 1)
      throw CLI::ValidationError("describe", "give the description one way: its WORDS, --from-file FILE or --edit");
    if (areaOption->count()) given.area = *area;
    invocation.exitCode = runDescribe(invocation, given);
  });
}

}  // namespace tarvick::fsys_tool
