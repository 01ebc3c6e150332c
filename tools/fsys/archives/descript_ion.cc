/*
 * Loads a DESCRIPT.ION into a map keyed by lower-cased name, and separately edits the bytes of one
 * to carry new descriptions. Both directions use parseDescriptIonLine, so an update finds a file's
 * line by the same rules as a lookup. Written lines go through oneLineDescription and
 * descriptIonLine, which refuse a name that would not read back. inCodePage relies on the mark
 * that read looked for, so a DescriptIon is read before it is asked; updatedDescriptIon works on
 * strings alone and touches no file.
 */
#include "archives/descript_ion.h"

#include <fcntl.h>
#include <unistd.h>


#include "board/listing.h"
#include "board/name_match.h"
#include "board/text_reader.h"
#include "text/code_page.h"

namespace tarvick::fsys_tool {
namespace {

// Far and Total Commander write descriptions of several KiB; the filebase
// keeps 1023 characters of one, so a longer line is cut here.
constexpr std::size_t kLineCapacity = 65536;
constexpr char kTrailer = '\x04';
// Total Commander's mark after the 0x04: "\n" in the text is a line break.
constexpr char kMultiLineMark = '\xC2';

bool isSeparator(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isSeparator(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSeparator(text.back())) text.remove_suffix(1);
  return text;
}

// A line as text mode reads it: no carriage returns, no line feed.
std::string lineText(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (char c : raw)
    if (c != '\r' && c != '\n') out += c;
  return out;
}

}  // namespace

std::optional<DescriptIonEntry> parseDescriptIonLine(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && isSeparator(line[i])) ++i;
  DescriptIonEntry entry;
  std::string_view rest;
  // A quote counts only as the first character of the name; one further on belongs to a bare name,
  // as in a"b.zip.
  if (i < line.size() && line[i] == '"') {
    std::size_t close = line.find('"', i + 1);
    if (close == std::string_view::npos) return std::nullopt;
    entry.name = std::string(line.substr(i + 1, close - i - 1));
    rest = line.substr(close + 1);
  } else {
    // The 0x04 ends a bare name as well, so a line with trailing fields but no description still
    // gives the right name.
    std::size_t end = i;
    while (end < line.size() && !isSeparator(line[end]) && line[end] != kTrailer) ++end;
    entry.name = std::string(line.substr(i, end - i));
    rest = line.substr(end);
  }
  // Blank lines, a lone pair of quotes and a line that starts with 0x04 all end here.
  if (entry.name.empty()) return std::nullopt;
  std::string_view trailer;
  if (std::size_t mark = rest.find(kTrailer); mark != std::string_view::npos) {
    trailer = rest.substr(mark + 1);
    rest = rest.substr(0, mark);
  }
  std::string text(trimmed(rest));
  if (!trailer.empty() && trailer.front() == kMultiLineMark) {
    // Only the mark makes this a line break; without it a text such as C:\new keeps its backslash
    // and n. Two characters become one blank, so the search may go on at at + 1. A break at either
    // end leaves a blank there, hence the second trim.
    for (std::size_t at = text.find("\\n"); at != std::string::npos; at = text.find("\\n", at + 1))
      text.replace(at, 2, " ");
    text = std::string(trimmed(text));
  }
  entry.description = std::move(text);
  return entry;
}

std::string oneLineDescription(std::string_view description) {
  std::string out;
  std::size_t i = 0;
  while (i < description.size()) {
    while (i < description.size() && (description[i] == ' ' || description[i] == '\n')) ++i;
    std::size_t end = i;
    while (end < description.size() && description[end] != ' ' && description[end] != '\n') ++end;
    // Reached when only blanks were left; without it a trailing blank in the input would add one
    // to the output.
    if (end == i) break;
    if (!out.empty()) out += ' ';
    out.append(description.substr(i, end - i));
    i = end;
  }
  return out;
}

std::optional<std::string> descriptIonLine(std::string_view name, std::string_view description) {
  std::string text = oneLineDescription(description);
  if (text.empty() || name.empty()) return std::nullopt;
  // Name and text are checked together. Ctrl-Z is among the refused bytes because a reader would
  // take it for the end of the whole file.
  for (char c : std::string(name) + text)
    if (c == '\n' || c == '\r' || c == kTrailer || c == '\0' || c == '\x1a') return std::nullopt;
  for (char& c : text)
    if (c == '\t') c = ' ';
  // A bare name that begins with a quote would be parsed as a quoted one, so it needs quotes, and
  // the next line then refuses it, as there is no way to escape a quote inside.
  const bool needsQuotes = name.find_first_of(" \t") != std::string_view::npos || name.front() == '"';
  if (needsQuotes && name.find('"') != std::string_view::npos) return std::nullopt;
  std::string line = needsQuotes ? "\"" + std::string(name) + "\"" : std::string(name);
  return line + " " + text;
}

bool DescriptIon::read(const std::string& path) {
  entries_.clear();
  // Set before the open, so that after a failed read path() still names the file that was there.
  path_ = path;
  TextReader reader(kLineCapacity);
  // The reader opens regular files only, without waiting on a FIFO; the
  // byte order mark is looked for in what it opened.
  if (!reader.open(path)) return false;
  char mark[3] = {};
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  utf8_ = fd >= 0 && ::pread(fd, mark, 3, 0) == 3 && std::string_view(mark, 3) == "\xEF\xBB\xBF";
  if (fd >= 0) ::close(fd);
  std::string line;
  while (reader.readLine(line)) {
    std::optional<DescriptIonEntry> entry = parseDescriptIonLine(line);
    // emplace leaves an existing key alone, which is what makes the first line of a name count.
    if (entry) entries_.emplace(asciiLowerCopy(entry->name), std::move(entry->description));
  }
  return true;
}

bool DescriptIon::readDirectory(const std::string& directory) {
  entries_.clear();
  path_.clear();
  std::optional<std::string> found = findInAnyCase(directory, kDescriptIonName);
  return !found || read(*found);
}

std::string DescriptIon::inCodePage(const std::string& description, const CodePage& page) const {
  if (!utf8_ || page.isUtf8()) return description;
  std::string out;
  for (std::size_t i = 0; i < description.size();) {
    const auto lead = static_cast<unsigned char>(description[i]);
    // The lead byte gives the length of the sequence, so that a character the page lacks becomes
    // one "?" and not one for each byte: the euro sign, E2 82 AC, is taken as 3 bytes. A stray
    // continuation byte counts as 1, so the loop moves on.
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    // A sequence cut off at the end of the text must not carry i past its size.
    length = std::min(length, description.size() - i);
    std::optional<std::string> bytes = page.fromUtf8(std::string_view(description).substr(i, length));
    out += bytes ? *bytes : std::string("?");
    i += length;
  }
  return out;
}

const std::string* DescriptIon::find(std::string_view name) const {
  auto it = entries_.find(asciiLowerCopy(name));
  return it == entries_.end() ? nullptr : &it->second;
}

std::string updatedDescriptIon(std::string_view old, const std::vector<DescribedFile>& files,
                               std::vector<std::string>& problems) {
  // What follows a Ctrl-Z is no part of the text; it stays where it is.
  std::string_view tail;
  if (std::size_t end = old.find('\x1a'); end != std::string_view::npos) {
    tail = old.substr(end);
    old = old.substr(0, end);
  }
  std::unordered_map<std::string, std::size_t> byName;
  // Files without words stay out of the map, so their old lines are kept and none is added for
  // them. Of two files with the same name in any case, the first with words is the one used.
  for (std::size_t i = 0; i < files.size(); ++i)
    if (!oneLineDescription(files[i].description).empty()) byName.emplace(asciiLowerCopy(files[i].name), i);
  std::vector<bool> written(files.size(), false);

  const std::size_t firstEnd = old.find('\n');
  // With no line feed in old there is no line to follow, and CR LF is used, also for a single line
  // without an end.
  const std::string lineEnd =
      firstEnd == std::string_view::npos || (firstEnd > 0 && old[firstEnd - 1] == '\r') ? "\r\n" : "\n";
  std::string out;
  std::size_t start = 0;
  while (start < old.size()) {
    std::size_t end = old.find('\n', start);
    std::size_t next = end == std::string_view::npos ? old.size() : end + 1;
    std::string_view raw = old.substr(start, next - start);
    std::string text = lineText(raw);
    if (start == 0 && text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    start = next;
    std::optional<DescriptIonEntry> entry = parseDescriptIonLine(text);
    auto file = entry ? byName.find(asciiLowerCopy(entry->name)) : byName.end();
    // A second line of the same name is kept as it stands, since readers take the first.
    if (file == byName.end() || written[file->second]) {
      out += raw;
      continue;
    }
    written[file->second] = true;
    const std::string& description = files[file->second].description;
    // Built with the name from the old line, so its spelling stays even when the filebase writes
    // it in another case.
    std::optional<std::string> line = descriptIonLine(entry->name, description);
    if (!line || oneLineDescription(entry->description) == oneLineDescription(description)) {
      out += raw;
      continue;
    }
    // The line keeps its own end (none for a last line without one).
    std::size_t bodyEnd = raw.size();
    if (bodyEnd > 0 && raw[bodyEnd - 1] == '\n') {
      --bodyEnd;
      while (bodyEnd > 0 && raw[bodyEnd - 1] == '\r') --bodyEnd;
    }
    out += *line;
    out += raw.substr(bodyEnd);
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    // Skips a file whose line was found above, one without words, and a later duplicate, whose
    // index is not the one in the map.
    if (written[i] || !byName.count(asciiLowerCopy(files[i].name)) ||
        byName.at(asciiLowerCopy(files[i].name)) != i)
      continue;
    std::optional<std::string> line = descriptIonLine(files[i].name, files[i].description);
    if (!line) {
      problems.push_back(files[i].name + ": the name cannot be written in a DESCRIPT.ION");
      continue;
    }
    // An old last line without an end would otherwise run into the first added one.
    if (!out.empty() && out.back() != '\n') out += lineEnd;
    out += *line + lineEnd;
  }
  out += tail;
  return out;
}

}  // namespace tarvick::fsys_tool
