#include "text/display_text.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace tarvick::fsys_tool {
namespace {

// The glyphs CP437 shows for the control bytes 0x00-0x1F.
constexpr std::array<char32_t, 32> kControlGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
};
constexpr char32_t kDeleteGlyph = 0x2302;  // 0x7F

// "<U+202E>": visible, plain ASCII, and says which character stood there.
std::string codePointName(char32_t c) {
  char name[16];
  std::snprintf(name, sizeof name, "<U+%04X>", static_cast<unsigned>(c));
  return name;
}

}  // namespace

bool isScreenControl(char32_t c) {
  return (c >= 0x80 && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

std::string displayText(std::string_view bytes, const CodePage& page) {
  if (isValidUtf8(bytes)) return std::string(bytes);
  return page.toUtf8(bytes);
}

std::string displayText(std::string_view bytes) { return displayText(bytes, CodePage::standard()); }

std::string cp437ToUtf8(std::string_view bytes) { return CodePage::standard().toUtf8(bytes); }

std::string terminalText(std::string_view bytes, bool keepLineFeeds) {
  return terminalText(bytes, CodePage::standard(), keepLineFeeds);
}

std::string terminalText(std::string_view bytes, const CodePage& page, bool keepLineFeeds) {
  // Printable ASCII, most of what a listing holds, is shown as it is in
  // every code page (line feeds too, where they are kept): one pass, where
  // a million rows' cells take three.
  if (std::all_of(bytes.begin(), bytes.end(),
                  [&](char c) { return (c >= 0x20 && c < 0x7F) || (c == '\n' && keepLineFeeds); }))
    return std::string(bytes);
  std::string text = displayText(bytes, page);
  bool plain = true;
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    // Every character to escape has a byte below 0x20, 0x7F, or a lead byte
    // of 0xC2 (C1), 0xD8 (U+061C) or 0xE2 (the others).
    if (b < 0x20 || b == 0x7F || b == 0xC2 || b == 0xD8 || b == 0xE2) plain = false;
  }
  if (plain) return text;
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size();) {
    std::size_t start = i;
    char32_t c = nextCharacter(text, i);
    if (c == '\n' && keepLineFeeds)
      out += '\n';
    else if (c == '\t')
      out += ' ';
    else if (c < 0x20)
      appendCharacter(out, kControlGlyphs[c]);
    else if (c == 0x7F)
      appendCharacter(out, kDeleteGlyph);
    else if (isScreenControl(c))
      out += codePointName(c);
    else
      out.append(text, start, i - start);
  }
  return out;
}

std::size_t characterCount(std::string_view utf8) {
  std::size_t count = 0;
  for (char c : utf8)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  return count;
}

std::optional<std::string> cp437FromUtf8(std::string_view utf8) {
  std::optional<std::string> bytes = CodePage::standard().fromUtf8(utf8);
  if (!bytes || *bytes == utf8) return std::nullopt;
  return bytes;
}

std::vector<std::string> spellingsOf(const std::string& typed, const CodePage& page) {
  std::vector<std::string> spellings{typed};
  std::optional<std::string> stored = page.fromUtf8(typed);
  if (stored && *stored != typed) spellings.push_back(*stored);
  return spellings;
}

std::vector<std::string> spellingsOf(const std::string& typed) {
  return spellingsOf(typed, CodePage::standard());
}

}  // namespace tarvick::fsys_tool
