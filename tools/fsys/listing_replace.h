// Replacing an area's FILES.BBS so that a crash or a full disk never leaves
// a half-written or missing listing: the new listing is written beside the
// old one under a hidden temporary name (the import never reads names that
// start with "."), synced, and renamed over it; the old one is kept as
// "<name>.bak". At every instant the listing's name holds a complete
// listing, the old one or the new one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvick::fsys_tool {

struct ReplacedListing {
  std::string path;                   // the listing written (local path)
  std::optional<std::string> backup;  // where the old one is kept; none when there was none
};

// Writes `content` as the listing of `directory` (a local path). The
// listing keeps the name it has on disk, found in any case as the import
// finds it, or is created as FILES.BBS; the new file takes the old one's
// permissions. False with `error` (for people) when it could not be done:
// the directory's listing is then as it was, and no temporary file is left
// behind. A process killed on the way may leave its hidden temporary file.
bool replaceListing(const std::string& directory, const std::string& content,
                    ReplacedListing& replaced, std::string& error);
// The same for another file of the directory that is found in any case
// (DESCRIPT.ION); `name` is its usual spelling, under which it is made.
bool replaceDirectoryFile(const std::string& directory, std::string_view name, const std::string& content,
                          ReplacedListing& replaced, std::string& error);

}  // namespace tarvick::fsys_tool
