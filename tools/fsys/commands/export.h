// fsys export: everything the filebase holds, as one JSON document or as
// CSV (RFC 4180), for scripts and for other programs.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "board_config.h"
#include "fsys/filebase_reader.h"

namespace tarvick::fsys_tool {

// The JSON document (docs/filebase.md, "fsys export"), each text read in
// the code page of its area as `config` gives it. False when the filebase
// could not be read to the end.
bool writeJson(fsys::FilebaseReader& reader, std::ostream& out, const BoardConfig& config);

enum class CsvTable { kFiles, kPaths, kIndex };
// `terminal`: the texts are shown as fsys shows them on a terminal
// (terminalText), so that no control character of a listing reaches it.
bool writeCsv(fsys::FilebaseReader& reader, CsvTable table, std::ostream& out,
              const BoardConfig& config, bool terminal);

// One CSV field: quoted (with quotes doubled) when it holds a comma, a
// double quote, a carriage return or a line feed, as RFC 4180 asks.
std::string csvField(std::string_view text);

}  // namespace tarvick::fsys_tool
