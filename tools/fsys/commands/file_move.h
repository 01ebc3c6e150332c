// A file moved into another directory without a moment at which it is in
// neither: a rename on one file system; across file systems a copy to a
// hidden temporary name beside the target, flushed to the disk, then
// renamed to the target name. The source is left for the caller to
// remove once the move is recorded.
#pragma once

#include <string>

namespace tarvick::fsys_tool {

// The temporary name a copy into `to` is made under: always the same, so
// that a copy a killed run left behind is written over by the next.
std::string copyingName(const std::string& to);

// Moves `from` to `to`, where no file may be yet; `copied` says whether it
// was copied (across file systems, or `copy` asks for it), in which case
// `from` is still there. The copy keeps the file's bytes, permission bits
// and modification time. False with `error` (for people) when it could not
// be done: `to` is then not there.
bool moveFileTo(const std::string& from, const std::string& to, bool copy, bool& copied, std::string& error);

// Writes `text` as the file at `path` whole or not at all: a temporary
// file beside it flushed, then renamed over it, the directory flushed.
bool writeDurably(const std::string& path, const std::string& text, std::string& error);

// Flushes the entries of `directory` to the disk; false with `error`.
bool syncDirectory(const std::string& directory, std::string& error);

}  // namespace tarvick::fsys_tool
