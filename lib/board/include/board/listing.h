// Finding and opening an area's FILES.BBS.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "board/area_list.h"
#include "board/directory_search.h"
#include "board/text_reader.h"

namespace tarvick {

// A board path (backslashes separate directories) as a local path.
std::string localPath(std::string_view boardPath);

// The listing "FILES.BBS" of `directory` (a local path), found in any case,
// as a local path; nullopt when the directory holds no regular file of that
// name.
std::optional<std::string> findListing(const std::string& directory);
// The same for another file of the board that is found in any case
// (DESCRIPT.ION); `name` is its upper-case spelling.
std::optional<std::string> findInAnyCase(const std::string& directory, std::string_view name);

// The listing path as the board writes it: the download path, a backslash
// unless it already ends in one, and FILES.BBS.
std::string listingPathText(const std::string& downloadPath);

// Opens the area's listing in `reader`. The listing is found in its
// directory in any case (files.bbs, Files.Bbs). False when the area has no
// download path, the listing path would exceed 259 characters, or there is
// no readable listing.
bool openListing(const AreaRecord& area, TextReader& reader);
// The same, with the listing found by `search` (DirectorySearch::listingOf).
bool openListing(const AreaRecord& area, TextReader& reader, DirectorySearch& search);

}  // namespace tarvick
