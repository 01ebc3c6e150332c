// The command line of fsys: global options, the four subcommands, and the
// exit codes of help, version and bad usage.
#include <CLI/CLI.hpp>

#include <exception>
#include <map>

#include "command.h"
#include "help_formatter.h"
#include "text/code_page.h"

#ifndef TARVICK_VERSION
// A build that defines TARVICK_VERSION keeps its own value. It has to be a string, since runFsys
// appends it to "fsys " for --version.
#define TARVICK_VERSION "unknown"
#endif

namespace tarvick::fsys_tool {
namespace {

// The usage line of each subcommand, keyed by the name CLI11 knows it by; the empty key holds the
// general line, for errors met before a subcommand was reached. runFsys looks names up with at(),
// which throws on a missing key, and it does so inside a catch block, where the handlers beside it
// catch nothing. So a subcommand added below needs its entry here under exactly the same name.
const std::map<std::string, std::string>& usageLines() {
  // Built on the first call and kept until the program ends, so the reference handed out stays
  // valid.
  static const std::map<std::string, std::string> lines = {
      {"", "usage: fsys [-d DIR] [--areas FILE] [--params FILE] [--codepage CP] "
           "{areas|list|show|find|export|check|prune|listing|diz|add|sum|dupes|toss|move|remove|describe|count} [ARGS...]"},
      {"areas", "usage: fsys [-d DIR] areas [--format table|tsv]"},
      {"list", "usage: fsys [-d DIR] list [--format table|tsv] [AREA]"},
      {"show", "usage: fsys [-d DIR] show [-i] NAME [AREA]"},
      {"find", "usage: fsys [-d DIR] find [--area AREA] [--format table|tsv] "
               "{PATTERN | --text WORDS}"},
      {"export", "usage: fsys [-d DIR] export [--format json|csv] [--table files|paths|index]"},
      {"check", "usage: fsys [-d DIR] check [-v] [--area AREA] [--format text|json]"},
      {"prune", "usage: fsys [-d DIR] prune {--duplicates|--missing} [--area AREA] [--dry-run]\n"
                "       fsys [-d DIR] prune {--older-than DAYS|--max-files N} [--never-downloaded] [--keep-file] "
                "[--area AREA] [--dry-run]"},
      {"listing", "usage: fsys [-d DIR] listing [--format files-bbs|text|html|descript-ion] [--new DAYS] "
                  "[--out FILE | --in-place [--dry-run] [--backups N]] [--wrap COLUMN] [--header] [--crlf] "
                  "[--encoding ENCODING] [AREA]"},
      {"diz", "usage: fsys [-d DIR] diz [--area AREA] [--replace] [--dry-run] [--from diz|descript-ion]"},
      {"add", "usage: fsys [-d DIR] add [--dry-run] [--descriptions diz,descript-ion,none] [AREA]\n"
              "       fsys [-d DIR] add [--dry-run] FILE --area AREA [--description WORDS | --edit]"},
      {"move", "usage: fsys [-d DIR] move --to AREA [--from AREA] [-i] [--all] [--dry-run] [--backups N] NAME..."},
      {"count", "usage: fsys [-d DIR] count [--area AREA] [-i] [--dry-run] NAME (--add N | --set N)"},
      {"remove", "usage: fsys [-d DIR] remove [--area AREA] [-i] [--all] [--keep-file] [--dry-run] [--backups N] "
                 "NAME..."},
      {"describe", "usage: fsys [-d DIR] describe [--area AREA] [-i] [--dry-run] [--backups N] NAME "
                   "(WORDS... | --from-file FILE | --edit)"},
      {"dupes", "usage: fsys [-d DIR] dupes [--by content|name] [--min-size BYTES] [--area AREA] "
                "[--format table|tsv|json]"},
      {"sum", "usage: fsys [-d DIR] sum [--verify] [--jobs N] [--format table|tsv|json] [AREA]"},
      {"toss", "usage: fsys [-d DIR] toss [--inbound DIR] [--bad DIR] {--passwords FILE | --insecure} [--dry-run] "
               "[--no-replace] [--hold HOURS] [--descriptions tic,diz] [--backups N] [--format table|tsv|json]"},
  };
  return lines;
}

// The subcommand the arguments got to, for the usage line of an error.
std::string subcommandGiven(CLI::App& app) {
  // The filter that accepts everything makes CLI11 hand over all subcommands, used or not. A
  // subcommand counts as parsed once its word is met, before its own arguments are read, so "fsys
  // list --bogus" still gives "list".
  for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; }))
    if (sub->parsed()) return sub->get_name();
  // No subcommand was reached, as in "fsys --bogus": the empty name picks the general usage line.
  return {};
}

// Every way out that wrote to standard output ends here: a write that
// failed (a full disk, a closed pipe) fails the command, whatever it did.
int finishOutput(Invocation& invocation, int exitCode) {
  // Text still in a buffer has not failed yet; only after the flush does the stream's state tell
  // whether the output was written.
  invocation.out.flush();
  if (!outputOk(invocation)) return writeFailed(invocation);
  return exitCode;
}

}  // namespace

// Binds the global options to the fields of `invocation`, adds the subcommands and parses. Nothing
// after the parse starts a command: its work is done within app.parse, and its result is read from
// invocation.exitCode. Returns the exit code for the process.
int runFsys(int argc, const char* const* argv, Invocation& invocation) {
  CLI::App app{"fsys shows what a tarvick filebase holds (areas, list, show, find, export), "
               "checks a board before an import (check), removes stale records (prune), takes "
               "descriptions from the archives' FILE_ID.DIZ (diz), registers the files on disk "
               "that no listing names (add) and writes the filebase back out as listings and web "
               "pages (listing). prune, diz and add write the filebase and listing --in-place "
               "writes the areas' FILES.BBS; the others only read, so they can run while an "
               "import writes.",
               "fsys"};
  // Set before the subcommands are added: each takes its formatter from here.
  app.formatter(std::make_shared<HelpFormatter>());
  app.set_version_flag("--version", std::string("fsys ") + TARVICK_VERSION);
  // The options write straight into the invocation, so a field whose option is not given keeps the
  // value it came in with.
  app.add_option("-d,--directory", invocation.directory,
                 "the directory that holds filebase.db (default: the current directory)")
      ->type_name("DIR");
  app.add_option("--areas", invocation.areaFile,
                 "the area file that names the areas (default: File_Areas in DIR)")
      ->type_name("FILE");
  app.add_option("--params", invocation.parameterFile,
                 "the parameter file with the listing columns (default: tarvick.prm in DIR)")
      ->type_name("FILE");
  app.add_option("--codepage", invocation.codePage,
                 "the code page of every area's texts for this run, in place of the area "
                 "file's CODEPAGE lines (default: those, else cp437): " + CodePage::nameList())
      ->type_name("CP")
      ->check(CLI::Validator(
          [](const std::string& name) {
            // For CLI11 an empty string means the value is accepted, and other text is the error
            // message. An unknown code page therefore ends as a ParseError, with the usage line
            // and kBadUsage.
            return CodePage::named(name) ? std::string()
                                         : "unknown code page " + name + "; known ones: " +
                                               CodePage::nameList();
          },
          "CP"));
  // Exactly one subcommand: "fsys" alone is bad usage. The upper limit also keeps a later word
  // that happens to name a subcommand an argument of the first, so "fsys find list" has "list" as
  // its pattern.
  app.require_subcommand(1, 1);
  // Lets the global options stand after the subcommand too, as in "fsys list -d DIR". Subcommands
  // inherit this setting when they are created, so it has to come before the add calls.
  app.fallthrough();
  addAreasCommand(app, invocation);
  addListCommand(app, invocation);
  addShowCommand(app, invocation);
  addFindCommand(app, invocation);
  addExportCommand(app, invocation);
  addCheckCommand(app, invocation);
  addPruneCommand(app, invocation);
  addListingCommand(app, invocation);
  addDizCommand(app, invocation);
  addAddCommand(app, invocation);
  addSumCommand(app, invocation);
  addDupesCommand(app, invocation);
  addTossCommand(app, invocation);
  addMoveCommand(app, invocation);
  addCountCommand(app, invocation);
  addRemoveCommand(app, invocation);
  addDescribeCommand(app, invocation);
  // Set after the subcommands are added, so that none of them inherits it:
  // each names only its own exit codes.
  app.footer("Exit codes: 0 done; 1 no filebase, unknown area or name, unreadable or busy "
             "filebase, nothing found; 2 bad usage; 3 check found something that needs "
             "attention, prune kept records it could not check, listing could not write a file as "
             "it is stored, add could not add some files, or move, remove or describe refused some names. See fsys(1).");
  try {
    // The handlers below go from the narrowest type to the widest: CallForVersion is a Success,
    // Success is a ParseError, and that is a std::exception. With ParseError first, --help and
    // --version would come out as bad usage.
    app.parse(argc, argv);
  } catch (const CLI::CallForVersion& e) {
    // The exception's text is the version string given to set_version_flag.
    invocation.out << e.what() << '\n';
    return finishOutput(invocation, kDone);
  } catch (const CLI::Success& e) {
    // --help, of the tool or of a subcommand.
    app.exit(e, invocation.out, invocation.err);
    // The code app.exit returns is not used: help ends with kDone unless its text could not be
    // written.
    return finishOutput(invocation, kDone);
  } catch (const CLI::ParseError& e) {
    // What was already written goes out ahead of the error message. The stream is not checked
    // here, as the command fails with kBadUsage either way.
    invocation.out.flush();
    invocation.err << "fsys: " << e.what() << '\n'
                   << usageLines().at(subcommandGiven(app)) << '\n'
                   << "Try 'fsys --help' or 'fsys COMMAND --help'.\n";
    return kBadUsage;
  } catch (const std::exception& e) {
    // Exceptions that are not CLI11's, thrown while a command runs, end as an ordinary failure
    // with kFailed.
    return fail(invocation, e.what());
  }
  // The command leaves its result in the invocation, such as the kFailed that fail() sets; a
  // failed write still overrides it.
  return finishOutput(invocation, invocation.exitCode);
}

}  // namespace tarvick::fsys_tool
