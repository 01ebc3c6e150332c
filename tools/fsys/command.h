// What every subcommand of fsys shares: where it writes, which filebase it
// reads, and the exit code it leaves.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "fsys/filebase_reader.h"

namespace CLI {
class App;
}

namespace tarvick::fsys {
class UpkeepWriter;
}

namespace tarvick::fsys_tool {

class OutputBuffer;

// Exit codes, as Unix tools use them.
inline constexpr int kDone = 0;
inline constexpr int kFailed = 1;    // no filebase, unknown area or name, unreadable filebase
inline constexpr int kBadUsage = 2;  // the command line is wrong
// fsys check: the board has something that needs the sysop's attention;
// fsys add: some files could not be added; fsys toss: a TIC went to bad or
// waits for its file; fsys move, remove, describe, count: some names were
// refused.
inline constexpr int kNeedsAttention = 3;

struct Invocation {
  std::ostream& out;
  std::ostream& err;
  bool outIsTerminal = false;
  bool errIsTerminal = false;  // progress lines go to a terminal only
  std::size_t columns = 0;     // the terminal's width; 0: unknown or not a terminal
  std::string directory = ".";
  std::string areaFile{};       // --areas; empty: File_Areas in the filebase's directory
  std::string parameterFile{};  // --params; empty: tarvick.prm there
  std::string codePage{};       // --codepage; empty: each area's CODEPAGE line, else cp437
  int exitCode = kDone;
  // The buffer under `out` when it is standard output: why a write failed.
  const OutputBuffer* output = nullptr;
  // The program that reads archives in a process of its own, bounded
  // (archive_worker.h): fsys itself. Empty: read in this process, without
  // the bounds (the in-process tests).
  std::string archiveWorker{};
};

// Opens the filebase of `directory` read-only; on failure says why on
// stderr, sets exit code 1 and returns null.
std::unique_ptr<fsys::FilebaseReader> openFilebase(Invocation& invocation);
// Opens the filebase of `directory` for an upkeep command's one
// transaction; on failure says why on stderr, sets exit code 1 and
// returns null.
std::unique_ptr<fsys::UpkeepWriter> openUpkeepWriter(Invocation& invocation);
// What an earlier fsys run that was killed left half done on the board (a
// move between areas, the files of a removal that committed), made to its
// end, saying so; true at once when nothing was left. openUpkeepWriter()
// calls it first, so that every command that writes the filebase finishes
// such an edit before it changes anything of its own. Defined with fsys
// move, whose journal it reads.
bool finishHalfEditsOfEarlierRuns(Invocation& invocation);
// Commits that transaction. False, after saying why (exit code 1), when
// nothing was stored; true when the change is stored, after saying on
// stderr when it is for now only in filebase.db-wal, which must then stay
// with filebase.db.
bool commitUpkeep(Invocation& invocation, fsys::UpkeepWriter& writer);
// Reports a read that failed halfway (exit code 1).
int readFailed(Invocation& invocation, const fsys::FilebaseReader& reader);
// "fsys: " and the message on stderr; returns kFailed.
int fail(Invocation& invocation, const std::string& message);
// Whether everything written to `out` so far got out. A command stops
// reading once it is false: nothing more would reach the reader.
bool outputOk(const Invocation& invocation);
// "fsys: write error: " and the reason on stderr; returns kFailed.
int writeFailed(Invocation& invocation);

// A number given on the command line (an area number), in decimal with an
// optional sign, the whole argument.
enum class NumberArgument { kOk, kOutOfRange, kNotANumber };
NumberArgument parseNumberArgument(const std::string& text, std::int64_t& value);

// Output of the row-shaped subcommands: aligned columns with a heading
// for people, or tab-separated fields without one for scripts.
enum class RowFormat { kAuto, kTable, kTsv };
bool alignedRows(const Invocation& invocation, RowFormat format);
// The value of --format: "table", "tsv", or empty for the default.
RowFormat rowFormat(const std::string& option);
// Adds --format (table or tsv) to a row-shaped subcommand, kept in `format`.
void addRowFormatOption(CLI::App& command, std::string& format);

// Text helpers shared by the subcommands.
std::string numberText(const std::optional<std::int64_t>& value);
std::string dateOf(const std::optional<std::int64_t>& dateWord);
std::string timeOf(const std::optional<std::int64_t>& timeWord);
std::string firstLine(const std::optional<std::string>& text);

// Each subcommand adds itself to the application and runs from its
// callback, leaving its result in invocation.exitCode.
void addAreasCommand(CLI::App& app, Invocation& invocation);
void addListCommand(CLI::App& app, Invocation& invocation);
void addShowCommand(CLI::App& app, Invocation& invocation);
void addExportCommand(CLI::App& app, Invocation& invocation);
void addFindCommand(CLI::App& app, Invocation& invocation);
void addPruneCommand(CLI::App& app, Invocation& invocation);
void addDizCommand(CLI::App& app, Invocation& invocation);
void addCheckCommand(CLI::App& app, Invocation& invocation);
void addListingCommand(CLI::App& app, Invocation& invocation);
void addAddCommand(CLI::App& app, Invocation& invocation);
void addSumCommand(CLI::App& app, Invocation& invocation);
void addDupesCommand(CLI::App& app, Invocation& invocation);
void addTossCommand(CLI::App& app, Invocation& invocation);
void addMoveCommand(CLI::App& app, Invocation& invocation);
void addCountCommand(CLI::App& app, Invocation& invocation);
void addRemoveCommand(CLI::App& app, Invocation& invocation);
void addDescribeCommand(CLI::App& app, Invocation& invocation);

// The whole tool: parses the arguments, runs the subcommand, returns the
// exit code. main() is only this with std::cout and std::cerr.
int runFsys(int argc, const char* const* argv, Invocation& invocation);

}  // namespace tarvick::fsys_tool
