// The files of a download directory that belong to the board's upkeep, not
// to the area: the listing, the copies kept of it, and DESCRIPT.ION. No
// check reports them as unlisted, and fsys add never registers them.
#pragma once

#include <string_view>

namespace tarvick::fsys_tool {

// FILES.BBS, FILES.BAK, FILES.BBS.bak with or without a number after it
// (".bak.1") or the GNU style ("FILES.BBS.~1~", "FILES.BBS~"), and
// DESCRIPT.ION with the same copies; in any case.
bool isBoardFile(std::string_view name);

}  // namespace tarvick::fsys_tool
