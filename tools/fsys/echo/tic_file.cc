/*
 * Reads a TIC into a TicFile and reports success as an empty string, any refusal as a sentence
 * that says why. readTicFile loads the file up to a size limit and hands the bytes to parseTic,
 * which cuts them into lines and stores each value by its keyword, numbers going through numberIn
 * and dates through ticDate. A faulty line ends the parse at once, while needed keywords are
 * looked for only after the last line. Names are stored as the TIC gives them: parseTic does not
 * call ticNameFault, so a caller has to ask it before using one as a file name.
 */
#include "echo/tic_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "board/name_match.h"

namespace tarvick::fsys_tool {
namespace {

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Handles base 10 and base 16 only. There is no overflow check: maxDigits is what keeps the value
// in range, since 19 decimal digits and 8 hex digits both fit 64 bits. Signs and blanks are
// refused, and leading zeros count as digits.
std::optional<std::uint64_t> numberIn(std::string_view text, unsigned base, std::size_t maxDigits) {
  if (text.empty() || text.size() > maxDigits) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (base == 16 ? !isHex(c) : !isDigit(c)) return std::nullopt;
    // Setting bit 0x20 turns a capital into its small letter, so 'C' and 'c' both give 'c' - 'a' +
    // 10 = 12.
    const unsigned digit = isDigit(c) ? static_cast<unsigned>(c - '0')
                                      : static_cast<unsigned>((c | 0x20) - 'a' + 10);
    value = value * base + digit;
  }
  return value;
}

std::string trimmed(std::string_view text) {
  const std::size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  const std::size_t end = text.find_last_not_of(" \t");
  return std::string(text.substr(begin, end - begin + 1));
}

}  // namespace

std::optional<std::int64_t> ticDate(std::string_view value) {
  // A bare "0x" keeps its prefix and is then refused, since x is no hex digit.
  if (value.size() > 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X')) value.remove_prefix(2);
  bool digitsOnly = !value.empty();
  for (char c : value) digitsOnly = digitsOnly && isDigit(c);
  // The length decides between the bases: "1704122496" has ten digits and is decimal, "12345678"
  // has eight and is read as 0x12345678. A value with a letter goes to the hex branch, where more
  // than eight characters are refused.
  std::optional<std::uint64_t> n = digitsOnly && value.size() >= 9 ? numberIn(value, 10, 12) : numberIn(value, 16, 8);
  if (!n) return std::nullopt;
  return static_cast<std::int64_t>(*n);
}

std::string parseTic(std::string_view bytes, TicFile& tic) {
  // Clears what an earlier parse left, so one TicFile can be used again. After a refusal it holds
  // the lines read up to the fault and must not be taken for a whole TIC.
  tic = TicFile{};
  // What follows a Ctrl-Z is no text.
  if (std::size_t eof = bytes.find('\x1a'); eof != std::string_view::npos) bytes = bytes.substr(0, eof);
  std::size_t number = 0;
  while (!bytes.empty()) {
    std::size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    // Without a further line feed the rest of the bytes was the line, and an empty view ends the
    // loop. A last line with no line end is therefore still read.
    bytes = end == std::string_view::npos ? std::string_view() : bytes.substr(end + 1);
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Measured after the CR is gone and before blank lines are skipped, so a line of 256 blanks is
    // refused too.
    if (line.size() > kTicLineLength)
      return "line " + std::to_string(number) + " is " + std::to_string(line.size()) +
             " characters long, more than the " + std::to_string(kTicLineLength) + " a TIC line holds";
    if (line.find('\0') != std::string_view::npos) return "line " + std::to_string(number) + " holds a NUL byte";
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) continue;
    line.remove_prefix(start);
    const std::size_t blank = line.find_first_of(" \t");
    const std::string_view keyword = line.substr(0, blank);
    // The value is all after the one blank, its own blanks kept for the
    // description lines; the single-word values are trimmed.
    const std::string_view value = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
    // Only the comparison uses lower case; messages and the `other` list keep the keyword as
    // written.
    const std::string key = asciiLowerCopy(keyword);
    auto bad = [&](const char* what) {
      return "line " + std::to_string(number) + ": " + std::string(keyword) + " \"" + trimmed(value) + "\" is " + what;
    };
    // When a single-value keyword is repeated the last line wins, except that Fullname fills
    // longName only while it is empty.
    if (key == "area") tic.area = trimmed(value);
    else if (key == "areadesc") tic.areaDescription = trimmed(value);
    else if (key == "file") tic.file = trimmed(value);
    else if (key == "lfile") tic.longName = trimmed(value);
    else if (key == "fullname") { if (tic.longName.empty()) tic.longName = trimmed(value); }
    else if (key == "crc") {
      std::optional<std::uint64_t> crc = numberIn(trimmed(value), 16, 8);
      if (!crc) return bad("no CRC-32 (up to 8 hex digits)");
      tic.crc = static_cast<std::uint32_t>(*crc);
    } else if (key == "size") {
      std::optional<std::uint64_t> size = numberIn(trimmed(value), 10, 19);
      if (!size) return bad("no size in bytes");
      tic.size = *size;
    } else if (key == "date") {
      std::optional<std::int64_t> date = ticDate(trimmed(value));
      if (!date) return bad("no Unix time in hex or decimal");
      tic.date = *date;
    }
    else if (key == "replaces") tic.replaces = trimmed(value);
    else if (key == "origin") tic.origin = trimmed(value);
    else if (key == "from") tic.from = trimmed(value);
    else if (key == "to") tic.to = trimmed(value);
    else if (key == "pw") tic.password = trimmed(value);
    else if (key == "created") tic.created = trimmed(value);
    else if (key == "magic") tic.magic = trimmed(value);
    else if (key == "desc") tic.desc.emplace_back(value);
    else if (key == "ldesc") tic.ldesc.emplace_back(value);
    else if (key == "path") tic.path.push_back(trimmed(value));
    else if (key == "seenby") tic.seenby.push_back(trimmed(value));
    else if (key == "via") tic.via.push_back(trimmed(value));
    else tic.other.emplace_back(std::string(keyword), std::string(value));
  }
  // An Area or File line without a value counts as missing. Crc is tested for presence instead,
  // because 0 is a valid sum.
  std::string missing;
  for (auto [name, given] : {std::pair{"Area", !tic.area.empty()}, std::pair{"File", !tic.file.empty()},
                             std::pair{"Crc", tic.crc.has_value()}})
    if (!given) missing += std::string(missing.empty() ? "" : ", ") + name;
  if (!missing.empty()) return "no " + missing + " line, which every TIC needs";
  return {};
}

// Any failure to read, or a file over the limit, returns before parseTic and leaves `tic` as it
// was.
std::string readTicFile(const std::string& path, TicFile& tic) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot be read: " + std::string(std::strerror(errno));
  std::string bytes;
  char buffer[8192];
  // The last, shorter block makes read() fail although it delivered bytes; gcount() keeps them
  // from being lost.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    // Checked after each block, so memory holds at most the limit and one more buffer. A file of
    // exactly the limit passes.
    if (bytes.size() > kTicFileLimit)
      return "is larger than " + std::to_string(kTicFileLimit >> 20) + " MiB, which no TIC is";
  }
  if (in.bad()) return "cannot be read: " + std::string(std::strerror(errno));
  return parseTic(bytes, tic);
}

// Returns the first fault in the order of the tests, so "../ETC.ZIP" is reported for its separator
// and not for its dots.
std::string ticNameFault(std::string_view name) {
  if (name.empty()) return "it is empty";
  if (name.find_first_of("/\\") != std::string_view::npos) return "it holds a directory separator";
  if (name.size() >= 2 && name[1] == ':') return "it names a drive";
  // Compared as unsigned, since a signed char would make bytes from 0x80 up negative and turn
  // accented letters into control characters.
  for (char c : name)
    if (const auto byte = static_cast<unsigned char>(c); byte < 0x20 || byte == 0x7f)
      return "it holds a control character";
  if (name.find("..") != std::string_view::npos) return "it holds \"..\"";
  // Two or more dots were caught by the test above, so only "." gets this far.
  if (name.find_first_not_of('.') == std::string_view::npos) return "it is dots alone";
  return {};
}

}  // namespace tarvick::fsys_tool
