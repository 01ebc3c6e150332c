// The line ends of a written FILES.BBS. The board's own DOS software reads
// CR LF, and tarvick drops the CR either way, so a listing replaced in
// place keeps the convention of the one it replaces; everything else fsys
// writes ends its lines in LF unless asked for CR LF.
#pragma once

#include <string>
#include <string_view>

namespace tarvick::fsys_tool {

// Whether the first line of the listing at `path` ends in CR LF. False for
// a listing of LF lines, one with no line end at all, and one that cannot
// be read (it is then written with LF, as a new listing is).
bool firstLineEndsInCrLf(const std::string& path);

// `text` with a CR before each LF that has none.
std::string withCrLf(std::string_view text);

}  // namespace tarvick::fsys_tool
