// fsys count NAME [--area AREA] (--add N | --set N) [--dry-run]: a file's
// download count, for the script a board runs after a download. The
// listing's counter follows at the next listing --in-place: a download is
// no reason to rewrite a sysop's listing each time.
#include <CLI/CLI.hpp>

#include "commands/board_edit.h"
#include "fsys/upkeep.h"
#include "text/display_text.h"

namespace tarvick::fsys_tool {
namespace {

// Changes the stored download count of a single file record, by a signed amount or to a given
// value. addCountCommand declares the arguments, and its callback fills a copy of CountOptions for
// runCount. There the name is narrowed to one record, the new count is worked out from the
// reader's copy, and the record is checked again through the upkeep writer before the change is
// stored and committed. A dry run opens no writer and so ends after the arithmetic and the range
// check.
struct CountOptions {
  std::string name;
  std::optional<std::string> area;
  // Its area is filled in by runCount from the text in area; ignoreCase is bound straight to the
  // flag.
  NameMatching matching;
  // Empty unless --add was given, which keeps --add 0 apart from no --add at all.
  std::optional<std::int64_t> add;
  std::optional<std::int64_t> set;
  bool dryRun = false;
};

int runCount(Invocation& invocation, CountOptions options) {
  BoardConfig config;
  loadAreaNames(invocation, config);
  // The assignment sits inside the condition: the area's text is resolved into the matching rules,
  // and an area that does not resolve ends the command before any filebase is opened.
  if (options.area && !(options.matching.area = areaArgument(invocation, config, *options.area))) return kFailed;
  std::unique_ptr<fsys::UpkeepWriter> writer;
  if (!options.dryRun && !(writer = openUpkeepWriter(invocation))) return kFailed;
  std::unique_ptr<fsys::FilebaseReader> reader = openFilebase(invocation);
  if (!reader) return kFailed;
  std::vector<fsys::FileRecord> matches;
  std::vector<std::string> refusals;
  // A false return means the filebase could not be read. A name that was read but cannot be used
  // comes back in refusals instead and ends in another exit code.
  if (!matchNames(*reader, config, {options.name}, options.matching, matches, refusals))
    return readFailed(invocation, *reader);
  // A name found in several areas has already been refused by matchNames, so several matches here
  // share an area and the first one's area speaks for them all.
  if (refusals.empty() && matches.size() > 1)
    refusals.push_back(terminalText(options.name) + " has " + std::to_string(matches.size()) + " records in " +
                       areaText(config, matches.front().area) +
                       ", which a download does not tell apart: fsys prune --duplicates merges them");
  if (!refusals.empty()) {
    // Flushed first, so that output already written comes ahead of the refusals where both streams
    // go to one place.
    invocation.out.flush();
    for (const std::string& r : refusals) invocation.err << "fsys: " << r << "; nothing was changed\n";
    return kNeedsAttention;
  }
  // Relies on matchNames having refused a name without a match, as front() needs an element. The
  // record lives in matches, not in the reader, so the closing line can still use it after the
  // reader is reset.
  const fsys::FileRecord& f = matches.front();
  // A record that holds no count is counted from 0.
  const std::int64_t before = f.downloads.value_or(0);
  // The callback lets through just one of the two, so add has a value whenever set has none. With
  // 3 stored, --add 1 gives 4 and --set 70 gives 70.
  const std::int64_t after = options.set ? *options.set : before + *options.add;
  const std::string name = terminalText(f.name.value_or(""), config.codePageOf(f.area));
  // Checked before the writer is touched, and in a dry run too. With 2 stored, --add -3 gives -1
  // and is refused.
  if (after < 0 || after > 0x7FFFFFFF)
    return fail(invocation, name + ": a download count of " + std::to_string(after) +
                                " is out of range (0 to 2147483647); nothing was changed");
  if (writer) {
    std::optional<fsys::FileRecord> now;
    if (!writer->fileById(*f.id, now))
      return fail(invocation, "cannot read the filebase: " + writer->error() + "; nothing was changed");
    // The new count rests on the count read earlier: if 3 was read and another process has since
    // stored 5, writing 4 would lose its downloads. Comparing the optionals also tells a missing
    // count from a stored 0.
    if (!now || now->name != f.name || now->area != f.area || now->downloads != f.downloads)
      return fail(invocation, name + ": record " + std::to_string(*f.id) +
                                  " changed while fsys read it; nothing was changed: run again");
    if (!writer->setDownloads(*f.id, after))
      return fail(invocation, "cannot count record " + std::to_string(*f.id) + ": " + writer->error() +
                                  "; nothing was changed");
    // No read may hold a snapshot while the change goes into filebase.db.
    reader.reset();
    // Until this succeeds the new count is only pending in the writer, so the returns above leave
    // the filebase as it was.
    if (!commitUpkeep(invocation, *writer)) return kFailed;
  }
  invocation.out << (f.area ? config.label(*f.area) : "-") << "  " << name << "  record " << *f.id << ": downloads "
                 << before << (options.dryRun ? " would be " : " now ") << after
                 << (options.dryRun ? "; nothing was changed" : "") << '\n';
  return kDone;
}

}  // namespace

void addCountCommand(CLI::App& app, Invocation& invocation) {
  auto* command = app.add_subcommand("count", "Add to a file's download count, or set it");
  command->footer(
      "Exit codes: 0 counted; 1 no filebase, a foreign or busy filebase, a count out of range; 2 bad usage; 3 the "
      "name was refused (no such file, several areas without --area, several records of it). See fsys(1).");
  // Shared pointers, because the parser fills these variables and runs the callback after this
  // function has returned; locals would be gone by then.
  auto options = std::make_shared<CountOptions>();
  auto area = std::make_shared<std::string>();
  auto add = std::make_shared<std::int64_t>(0);
  auto set = std::make_shared<std::int64_t>(0);
  command->add_option("NAME", options->name, "the file name, byte for byte as the listing has it")
      ->required()
      ->type_name("");
  CLI::Option* areaOption =
      command->add_option("--area", *area, "only in this area (number or name)")->type_name("AREA");
  command->add_flag("-i,--ignore-case", options->matching.ignoreCase,
                    "let A-Z and a-z match each other (reads every record)");
  CLI::Option* addOption =
      command->add_option("--add", *add, "add N downloads (less with a negative N)")->type_name("N");
  CLI::Option* setOption = command->add_option("--set", *set, "set the count to N")->type_name("N");
  // Giving both is a usage error raised by the parser. Giving neither is not covered by this and
  // is checked in the callback.
  addOption->excludes(setOption);
  command->add_flag("-n,--dry-run", options->dryRun, "print the count it would store, and change nothing");
  // invocation is captured by reference and must outlive the parsing of app.
  command->callback([&invocation, options, area, areaOption, add, addOption, set, setOption] {
    CountOptions given = *options;
    if (!addOption->count() && !setOption->count())
      throw CLI::ValidationError("count", "say how: --add N or --set N");
    // The bound number is 0 both when the option is absent and when 0 was typed, so count()
    // decides. This is what lets --set 0 reset a counter.
    if (addOption->count()) given.add = *add;
    if (setOption->count()) given.set = *set;
    if (areaOption->count()) given.area = *area;
    invocation.exitCode = runCount(invocation, given);
  });
}

}  // namespace tarvick::fsys_tool
