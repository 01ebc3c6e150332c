/*
 * Gives the fsys subcommands their common steps: opening the filebase to read or to change it,
 * committing, reporting failures, and turning arguments and stored values into what is parsed or
 * printed. Results go to invocation.out, while messages go to invocation.err with "fsys: " before
 * them. A failure reported by fail() or writeFailed() also sets invocation.exitCode, which runFsys
 * returns, so a caller has only to stop. A change runs from openUpkeepWriter through the edits to
 * commitUpkeep.
 */
#include "command.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <cstring>

#include "fsys/date_word.h"
#include "fsys/upkeep.h"
#include "text/output_buffer.h"

namespace tarvick::fsys_tool {

// Returns null after reporting the failure, so the caller adds no message of its own.
std::unique_ptr<fsys::FilebaseReader> openFilebase(Invocation& invocation) {
  std::unique_ptr<fsys::FilebaseReader> reader;
  std::string message;
  if (fsys::FilebaseReader::open(invocation.directory, reader, message) !=
      fsys::FilebaseReader::Status::kOk) {
    fail(invocation, message);
    return nullptr;
  }
  if (!reader->notice().empty()) invocation.err << "fsys: note: " << reader->notice() << '\n';
  return reader;
}

std::unique_ptr<fsys::UpkeepWriter> openUpkeepWriter(Invocation& invocation) {
  // The finishing opens writers of its own, which must not finish again.
  static bool finishing = false;
  // Without the flag the finishing and this function would call each other without end; a nested
  // call goes straight to the opening.
  if (!finishing) {
    finishing = true;
    const bool finished = finishHalfEditsOfEarlierRuns(invocation);
    finishing = false;
    if (!finished) return nullptr;
  }
  std::unique_ptr<fsys::UpkeepWriter> writer;
  std::string message;
  if (fsys::UpkeepWriter::open(invocation.directory, writer, message) != fsys::UpkeepWriter::Status::kOk) {
    fail(invocation, message);
    return nullptr;
  }
  return writer;
}

bool commitUpkeep(Invocation& invocation, fsys::UpkeepWriter& writer) {
  std::string message;
  if (writer.commit(message) != fsys::UpkeepWriter::Status::kOk) {
    fail(invocation, message);
    return false;
  }
  // A message that comes with kOk is only a remark: it is shown, and the exit code stays as it
  // was.
  if (!message.empty()) invocation.err << "fsys: " << message << '\n';
  return true;
}

// Flushes the output first, so that rows already written stand before the message on a terminal.
// Returns kFailed so that a caller can end with "return fail(...)".
int fail(Invocation& invocation, const std::string& message) {
  invocation.out.flush();
  invocation.err << "fsys: " << message << '\n';
  invocation.exitCode = kFailed;
  return kFailed;
}

// `value` counts only with kOk: "12x" is kNotANumber but leaves 12 in it. "+5" reads as 5, with
// the sign skipped here because from_chars takes only a minus; "" and "+" are no numbers.
NumberArgument parseNumberArgument(const std::string& text, std::int64_t& value) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (begin != end && *begin == '+') ++begin;
  auto [stop, error] = std::from_chars(begin, end, value);
  if (begin == end || stop != end || error == std::errc::invalid_argument) {
    // from_chars stops at the first character that is no digit; a number
    // too large for 64 bits still reads to its end.
    return NumberArgument::kNotANumber;
  }
  if (error == std::errc::result_out_of_range) return NumberArgument::kOutOfRange;
  return NumberArgument::kOk;
}

bool outputOk(const Invocation& invocation) { return invocation.out.good(); }

int writeFailed(Invocation& invocation) {
  // Without an output buffer, or with no error number from it, the general words are used.
  int error = invocation.output ? invocation.output->error() : 0;
  invocation.err << "fsys: write error: "
                 << (error != 0 ? std::strerror(error) : "the output could not be written") << '\n';
  invocation.exitCode = kFailed;
  return kFailed;
}

int readFailed(Invocation& invocation, const fsys::FilebaseReader& reader) {
  return fail(invocation, reader.path() + ": cannot read the filebase: " + reader.error());
}

bool alignedRows(const Invocation& invocation, RowFormat format) {
  return format == RowFormat::kTable ||
         (format == RowFormat::kAuto && invocation.outIsTerminal);
}

void addRowFormatOption(CLI::App& command, std::string& format) {
  command
      .add_option("--format", format,
                  "table (aligned, with a heading, fitted to the terminal) or tsv (tab-separated); "
                  "default: table on a terminal, tsv otherwise")
      ->check(CLI::IsMember({"table", "tsv"}));
}

RowFormat rowFormat(const std::string& option) {
  if (option == "table") return RowFormat::kTable;
  if (option == "tsv") return RowFormat::kTsv;
  return RowFormat::kAuto;
}

std::string numberText(const std::optional<std::int64_t>& value) {
  return value ? std::to_string(*value) : std::string();
}

std::string dateOf(const std::optional<std::int64_t>& dateWord) {
  return dateWord ? fsys::dateText(static_cast<std::uint16_t>(*dateWord)) : std::string();
}

std::string timeOf(const std::optional<std::int64_t>& timeWord) {
  return timeWord ? fsys::timeText(static_cast<std::uint16_t>(*timeWord)) : std::string();
}

// Text without a line break comes back whole: find then gives npos, which substr takes as "to the
// end".
std::string firstLine(const std::optional<std::string>& text) {
  if (!text) return {};
  return text->substr(0, text->find('\n'));
}

}  // namespace tarvick::fsys_tool
