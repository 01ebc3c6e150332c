// Cutting the fields the import uses out of one FILES.BBS line, by the
// columns of the parameter file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "board/settings.h"

namespace tarvick {

// Characters of one listing line, with its line feed.
inline constexpr std::size_t kListingLineCapacity = 4095;
// Capacities of the name and description fields, without the NUL.
inline constexpr std::size_t kMaxFileNameLength = 35;
inline constexpr std::size_t kMaxDescriptionFieldLength = 3999;

// The characters of `line` from the 1-based column `start` on, at most
// `length` of them (0: to the end of the line). A start column of 0, or one
// past the end of the line, gives an empty field: nothing is ever taken from
// outside the line. Columns and lengths are 16-bit, as the original's were.
std::string_view cutField(std::string_view line, std::uint16_t start, std::uint16_t length);

// The file name field with its trailing blanks removed (blanks only, not
// tabs; leading blanks stay). A name longer than 35 characters does not fit
// the filebase's name field and reads as empty, so it names no file.
std::string listingFileName(std::string_view line, const Settings& settings);

// The download counter field without its first character (the counter is
// usually written in brackets), read as a decimal number. 0 when no counter
// column is configured. Numbers beyond 32 bits saturate.
std::int32_t listingDownloadCount(std::string_view line, const Settings& settings);

// Everything from the description column to the end of the line, at most
// 3999 characters.
std::string_view listingDescription(std::string_view line, const Settings& settings);

}  // namespace tarvick
