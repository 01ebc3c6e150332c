// The code pages a board's listings are written in. A filebase keeps the
// bytes its listings held; which characters they stand for is a property
// of the area, set by a CODEPAGE line of the area file (or --codepage), and
// CP437, the DOS code page, when nothing says otherwise.
//
// Every code page but UTF-8 has one byte a character, so each is a table
// of 256 characters, built once (CP437 from its own table, which draws the
// box and block characters as a DOS screen does, the others with glibc's
// iconv) and then used byte by byte, fast enough for a million rows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvick::fsys_tool {

// Eight bytes at a time with A-Z made a-z: adding 0x80 - 'A' to each byte
// below 0x80 sets its top bit from 'A' on, adding 0x80 - 'Z' - 1 from past
// 'Z'; where the first is set and the second is not, 0x20 makes the letter
// small. Bytes above 0x7F are left as they are.
inline constexpr std::uint64_t kEachByte = 0x0101010101010101ULL;
inline constexpr std::uint64_t kTopBits = 0x80 * kEachByte;
inline std::uint64_t asciiLowerEight(std::uint64_t x) {
  const std::uint64_t low = x & ~kTopBits;
  const std::uint64_t fromA = low + (0x80 - 'A') * kEachByte;
  const std::uint64_t pastZ = low + (0x80 - 'Z' - 1) * kEachByte;
  return x | ((fromA & ~pastZ & ~x & kTopBits) >> 2);
}

class CodePage {
 public:
  // The names a CODEPAGE line and --codepage take, as fsys lists them.
  static const std::vector<std::string>& names();
  // Those names, "cp437, cp850, ...", for a message about an unknown one.
  static std::string nameList();
  // The code page of that name (without regard to ASCII case), or null.
  static const CodePage* named(std::string_view name);
  // CP437: the code page of an area that names none.
  static const CodePage& standard();

  const std::string& name() const { return name_; }
  bool isUtf8() const { return utf8_; }

  // The character a byte stands for in a single-byte code page; U+FFFD
  // where the code page has none (and for every byte above 0x7F in UTF-8).
  char32_t character(unsigned char byte) const { return characters_[byte]; }

  // The bytes as UTF-8. A single-byte code page goes byte by byte, so a
  // long text may be converted in pieces; in UTF-8 each byte that is part
  // of no valid sequence becomes U+FFFD.
  void appendUtf8(std::string& out, std::string_view bytes) const;
  std::string toUtf8(std::string_view bytes) const;

  // The bytes this code page holds for a UTF-8 text: nothing when the text
  // is no valid UTF-8 or has a character the code page lacks.
  std::optional<std::string> fromUtf8(std::string_view utf8) const;

  // The byte that stands for a character in this code page: none for a
  // character it lacks, for U+FFFD, and in UTF-8 for all beyond ASCII.
  std::optional<unsigned char> byteOf(char32_t c) const;

  // A byte with its capital letter made small (A-Z and the code page's own
  // capitals: Cyrillic, accented Latin), every other byte as it is. Byte
  // for byte, so that a folded text keeps its length and a search of folded
  // bytes stays a plain substring search.
  unsigned char folded(unsigned char byte) const { return fold_[byte]; }
  void appendFolded(std::string& out, std::string_view bytes) const;

  CodePage(const CodePage&) = delete;
  CodePage& operator=(const CodePage&) = delete;
  CodePage(CodePage&&) = default;
  CodePage& operator=(CodePage&&) = default;
  ~CodePage() = default;

 private:
  friend class CodePageTables;
  CodePage() = default;

  std::string name_;
  bool utf8_ = false;
  std::array<char32_t, 256> characters_{};
  // Each byte's character as UTF-8, at most three bytes, and its length.
  std::array<std::array<char, 3>, 256> encoded_{};
  std::array<unsigned char, 256> encodedLength_{};
  std::array<unsigned char, 256> fold_{};
  // The characters of the bytes above 0x7F, in the order of the
  // characters, each with the first byte that stands for it.
  std::vector<std::pair<char32_t, unsigned char>> bytesByCharacter_;
};

// The small letter of a capital (Unicode's simple mapping), any other
// character as it is.
char32_t smallLetter(char32_t c);

// UTF-8 encoding of one character, appended.
void appendCharacter(std::string& out, char32_t c);

// Decodes the character of valid UTF-8 at `i` and moves past it.
char32_t nextCharacter(std::string_view utf8, std::size_t& i);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view bytes);
// The same, saying too whether the text holds a byte above 0x7F.
bool isValidUtf8(std::string_view bytes, bool& beyondAscii);

// The length of the valid UTF-8 sequence at `i`, or 0 when none starts there.
std::size_t validSequenceAt(std::string_view bytes, std::size_t i);

}  // namespace tarvick::fsys_tool
