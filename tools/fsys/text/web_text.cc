/*
 * Turns file sizes and file locations into short texts for web pages. The two size functions take
 * the same optional count, one rounding it to a binary unit and the other spelling it out, and
 * both give an empty text when it is unset. The link builder splits a stored path into segments
 * and passes each, then the file name, through the percent encoder.
 */
#include "text/web_text.h"

#include <array>
#include <cstdio>

namespace tarvick::fsys_tool {

std::string humanSize(const std::optional<std::int64_t>& bytes) {
  if (!bytes) return {};
  if (*bytes < 1024) return std::to_string(*bytes) + " B";
  static constexpr std::array<const char*, 6> kUnits = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  double value = static_cast<double>(*bytes) / 1024.0;
  std::size_t unit = 0;
  // Rounded to one decimal, 1023.96 KiB would read 1024.0 KiB.
  while (unit + 1 < kUnits.size() && value >= 1023.95) {
    // 1048525 bytes are 1023.9502 KiB, so one more division gives 0.99995, printed as "1.0 MiB".
    value /= 1024.0;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  return text;
}

std::string exactSize(const std::optional<std::int64_t>& bytes) {
  if (!bytes) return {};
  return std::to_string(*bytes) + (*bytes == 1 ? " byte" : " bytes");
}

std::string percentEncoded(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : bytes) {
    // Where char is signed, a byte such as 0xC9 would be negative and the shift below would index
    // before kHex; unsigned, it gives "%C9".
    const auto b = static_cast<unsigned char>(c);
    const bool unreserved = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                            b == '-' || b == '.' || b == '_' || b == '~';
    if (unreserved) {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    }
  }
  return out;
}

std::string downloadLink(std::string_view base, std::string_view downloadPath, std::string_view name) {
  std::string link(base);
  auto addSegment = [&](std::string_view segment) {
    if (link.empty() || link.back() != '/') link += '/';
    link += percentEncoded(segment);
  };
  // A drive letter names the board's disk, which the web server does not see.
  if (downloadPath.size() >= 2 && downloadPath[1] == ':' &&
      ((downloadPath[0] >= 'A' && downloadPath[0] <= 'Z') || (downloadPath[0] >= 'a' && downloadPath[0] <= 'z')))
    downloadPath.remove_prefix(2);
  // "\BBS\FILES\" yields an empty segment, BBS and FILES, and then the view is empty. The break
  // must come before remove_prefix, since npos + 1 wraps to 0 and the last segment would repeat
  // forever.
  while (!downloadPath.empty()) {
    const std::size_t end = downloadPath.find_first_of("\\/");
    const std::string_view segment = downloadPath.substr(0, end);
    if (!segment.empty() && segment != ".") addSegment(segment);
    if (end == std::string_view::npos) break;
    downloadPath.remove_prefix(end + 1);
  }
  // The name is not split, so a slash in it becomes %2F and it stays one segment.
  addSegment(name);
  return link;
}

}  // namespace tarvick::fsys_tool
