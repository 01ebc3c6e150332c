// DESCRIPT.ION, the description file of 4DOS and of the file managers that
// followed it (Norton, Far, Total and Double Commander): one line per file,
// its name, a blank, its description; a name with blanks in double quotes.
// fsys reads it as a source of descriptions (add, diz --from descript-ion)
// and writes it from the filebase (listing --format descript-ion), so that
// a file manager shows the board's descriptions.
//
// Bytes are kept as they stand, as the filebase keeps a listing's: a
// DESCRIPT.ION is in the code page of the area it lies in.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tarvick::fsys_tool {

class CodePage;

// The name the file has in a directory, in its usual spelling; it is found
// in any case.
inline constexpr std::string_view kDescriptIonName = "DESCRIPT.ION";

struct DescriptIonEntry {
  std::string name;
  std::string description;  // one line, trailing blanks removed; may be empty
};

// One line of a DESCRIPT.ION (without its line end), read leniently: blanks
// or tabs before the name and after it, a name in double quotes, the
// fields after a 0x04 byte ignored (Total Commander's 0x04 0xC2 there says
// that "\n" in the text stands for a line break, which becomes a blank).
// Nothing for a line that names no file.
std::optional<DescriptIonEntry> parseDescriptIonLine(std::string_view line);

// The words of `description`, its lines and blanks alike, joined by single
// blanks: a description as a file manager shows it, on one line.
std::string oneLineDescription(std::string_view description);

// The line that describes `name` (no line end), or nothing when the name
// cannot be written in a DESCRIPT.ION (it holds both a blank and a double
// quote, a line end, a 0x04 or a NUL) or the description is empty.
std::optional<std::string> descriptIonLine(std::string_view name, std::string_view description);

// The entries of one DESCRIPT.ION, looked up by name without regard to
// ASCII case, as the DOS file system matched names; the first line of a
// name counts, as in the file managers.
class DescriptIon {
 public:
  // Reads `path` in text mode (carriage returns dropped, Ctrl-Z ends it, a
  // UTF-8 byte-order mark at its start skipped). False when it cannot be
  // read.
  bool read(const std::string& path);
  // Reads the DESCRIPT.ION of `directory`, found in any case; true and
  // empty when the directory has none, false when it has one that cannot
  // be read.
  bool readDirectory(const std::string& directory);

  // The description of `name`, or null when no line names it; it may be
  // empty.
  const std::string* find(std::string_view name) const;
  std::size_t size() const { return entries_.size(); }
  // The file read, empty when there was none.
  const std::string& path() const { return path_; }
  // Whether it begins with the UTF-8 byte-order mark, as newer file
  // managers write one in UTF-8.
  bool utf8() const { return utf8_; }
  // A description of it as the bytes of an area in `page`: as it stands,
  // but for a UTF-8 file in a single-byte code page, which is converted,
  // a character the code page lacks becoming "?".
  std::string inCodePage(const std::string& description, const CodePage& page) const;

 private:
  std::unordered_map<std::string, std::string> entries_;  // by the name in ASCII lower case
  std::string path_;
  bool utf8_ = false;
};

struct DescribedFile {
  std::string name;
  std::string description;  // as the filebase stores it
};

// The DESCRIPT.ION of a directory after the filebase's descriptions:
// `old` (the bytes of the one there, empty when there is none) with the
// line of each of `files` that has a description changed to it. A line
// whose description reads the same on one line is kept byte for byte, as
// is every line of a file not among `files` (a subdirectory, a file the
// board does not register) and every line a file manager wrote that this
// reader cannot read. The files it lacks are added at its end in the
// order given; line ends follow the first line of `old` (CR LF for a new
// file), and a Ctrl-Z and what follows it stay at the end. A file whose
// name cannot be written is said in `problems` and left out.
std::string updatedDescriptIon(std::string_view old, const std::vector<DescribedFile>& files,
                               std::vector<std::string>& problems);

}  // namespace tarvick::fsys_tool
