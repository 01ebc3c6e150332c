// The description an archive's author put inside it: FILE_ID.DIZ (or the
// older DESC.SDI) at the archive's top level, read with libarchive.
//
// The archives come from uploads, so nothing in them is trusted: the reader
// extracts nothing to disk, reads at most a bounded part of the entry and
// of the archive's stream, and answers every archive it cannot use with a
// reason instead of an error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvick::fsys_tool {

struct DizLimits {
  // Bytes of the FILE_ID.DIZ entry read; one more means it is too large.
  std::size_t maxEntryBytes = std::size_t{64} * 1024;
  // Bytes of the archive's stream, after decompression, that may pass while
  // looking for the entry: a compressed tar that expands without end (a
  // compression bomb) stops here instead of being read through.
  std::uint64_t maxExpandedBytes = std::uint64_t{64} << 20;
  // Entries looked at before giving up.
  std::size_t maxEntries = 65536;
};

struct DizResult {
  enum class Outcome {
    kTaken,        // `text` holds the description
    kNoDiz,        // a readable archive without FILE_ID.DIZ or DESC.SDI at its top level
    kEmpty,        // the entry holds no text
    kTooLarge,     // the entry is larger than maxEntryBytes
    kEncrypted,    // the entry, or the archive's headers, are encrypted
    kNotArchive,   // no format libarchive reads
    kDamaged,      // truncated or corrupt while being read
    kExpandsTooFar,  // more than maxExpandedBytes passed before the entry
    kTooManyEntries,
    kCannotOpen,   // the file itself cannot be opened
    kTooMuchMemory,  // reading it would take more memory than it may (detail says how much)
    kTooSlow,        // reading it takes longer than it may (detail says how long)
  };
  Outcome outcome = Outcome::kNoDiz;
  std::string text;       // the description (kTaken only)
  std::string entryName;  // the entry's name as the archive writes it, when one was found
  std::string detail;     // libarchive's message, when it gave one
};

// Whether archives can be read at all: libarchive is loaded on first use
// (archives/libarchive_loader.h), and a command that reads archives asks
// before it starts, so that a missing library is one clear error rather
// than a reason beside every file. `why` names the library and says what
// the dynamic loader said.
bool archivesReadable(std::string& why);

// Reads the archive in the file at `path`, or in `bytes`.
DizResult readDizFile(const std::string& path, const DizLimits& limits = {});
DizResult readDizBytes(std::string_view bytes, const DizLimits& limits = {});

// The entry's bytes as a description: the text ends at a Ctrl-Z or a NUL,
// carriage returns are dropped, the first 10 lines are kept as lines
// (a DIZ is laid out by its author, so it is not reflowed), blank lines at
// the end are dropped and no line feed follows the last line. The text
// keeps the archive's bytes (CP437 as a rule). It never exceeds 1023
// characters, the filebase's description field: the line that would carry
// it past that is dropped with the lines after it, a first line alone is
// cut to 1023.
std::string dizDescription(std::string_view entry);

// Why a result was not taken, for the report: "no FILE_ID.DIZ",
// "not an archive libarchive reads", "FILE_ID.DIZ larger than 64 KiB", ...
std::string skipReason(const DizResult& result, const DizLimits& limits = {});

}  // namespace tarvick::fsys_tool
