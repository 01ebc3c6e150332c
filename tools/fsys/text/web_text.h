// The small texts of the web pages that are neither markup nor stored
// text: sizes as a person reads them, and the parts of a link.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvick::fsys_tool {

// Bytes in binary units with one decimal ("512 B", "2.0 KiB", "1.4 MiB",
// up to EiB); a value that would round to 1024.0 of a unit is 1.0 of the
// next. Empty for an unknown size.
std::string humanSize(const std::optional<std::int64_t>& bytes);

// "2048 bytes", "1 byte": the exact size that goes with humanSize().
std::string exactSize(const std::optional<std::int64_t>& bytes);

// Every byte but the unreserved ones of a URL (A-Z a-z 0-9 - . _ ~) as
// %XX, so that a name or a directory is one path segment whatever it holds;
// a stored byte stays that byte, which is how the file's name is on disk.
std::string percentEncoded(std::string_view bytes);

// The link to a file: `base`, then the board's download path of its area
// as URL path segments (backslashes and slashes separate them; a drive
// such as "C:", empty and "." segments are left out), then the name, each
// segment percent-encoded. `base` is used as it is given, with one "/"
// between it and the rest.
std::string downloadLink(std::string_view base, std::string_view downloadPath, std::string_view name);

}  // namespace tarvick::fsys_tool
