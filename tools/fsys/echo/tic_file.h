// A TIC file, the control file a file echo sends beside each file: one
// keyword a line (in any case and any order), one blank, the value; the
// repeated keywords kept in their order; the keywords this reader does not
// know kept as well, for a TIC passed on. Read as hatchers write it: CR LF
// or LF, a Ctrl-Z at the end, the lines a tosser accepts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvick::fsys_tool {

// Characters of a TIC line, without its line end: a longer line makes the
// TIC bad rather than be read in part.
inline constexpr std::size_t kTicLineLength = 255;
// A TIC is a page of text; one bigger than this is no TIC.
inline constexpr std::size_t kTicFileLimit = 1 << 20;

struct TicFile {
  std::string area;      // the echo's tag
  std::string areaDescription;
  std::string file;      // the name as sent (8.3 on most networks)
  std::string longName;  // Lfile, else Fullname; empty when neither
  std::optional<std::uint32_t> crc;
  std::optional<std::uint64_t> size;
  std::optional<std::int64_t> date;  // Unix time
  std::string replaces;  // a DOS wildcard, or empty
  std::string origin, from, to, password, created, magic;
  std::vector<std::string> desc, ldesc, path, seenby, via;
  // Every other line (App, Release, unknown ones), keyword as written.
  std::vector<std::pair<std::string, std::string>> other;
};

// Reads `bytes` as a TIC into `tic`. Empty when it is one; otherwise why
// not, for the reason file and the report (a line too long, a value that
// is no number, a needed keyword missing: Area, File, Crc).
std::string parseTic(std::string_view bytes, TicFile& tic);

// Reads the TIC file at `path`; the same, or why it cannot be read.
std::string readTicFile(const std::string& path, TicFile& tic);

// Why `name`, a name a TIC gives, cannot be a file's name in a download
// directory: a directory separator, "..", a control character, an empty
// name, a name of dots; empty when it can be.
std::string ticNameFault(std::string_view name);

// Unix time written in hex, as the standard has it, or in decimal, as some
// hatchers write it: nine digits or more are decimal (every time since
// 1973 is that long in decimal, and none before 2106 is in hex), fewer are
// hex, as is a value with a hex letter. None when it is neither.
std::optional<std::int64_t> ticDate(std::string_view value);

}  // namespace tarvick::fsys_tool
