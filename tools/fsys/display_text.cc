/*
 * Turns stored bytes into text fit to show, and typed text back into stored bytes. Bytes that form
 * valid UTF-8 pass as they are, and anything else is read as CP437, one character a byte. The
 * terminal form builds on that result and replaces controls and reordering characters with visible
 * ones. The way back searches the same table of the upper 128 characters, so a change to the table
 * alters both directions. The decoder checks nothing itself: its callers hand it text that was
 * validated or built from the table.
 */
#include "display_text.h"

#include <array>
#include <cstdint>
#include <cstdio>

namespace tarvick::fsys_tool {
namespace {

// CP437 0x80-0xFF as Unicode code points.
constexpr std::array<char32_t, 128> kHighHalf = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// The glyphs CP437 shows for the control bytes 0x00-0x1F.
constexpr std::array<char32_t, 32> kControlGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
};
constexpr char32_t kDeleteGlyph = 0x2302;  // 0x7F

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // U+00C7 becomes C3 87: the bits above the low six (0x03) go into the lead byte, the low six
    // (0x07) into the second.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Decodes one character of valid UTF-8 at `i` and moves past it.
char32_t nextCharacter(std::string_view text, std::size_t& i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  // The mask keeps the lead byte's payload: 0x1F for two bytes, 0x0F for three, 0x07 for four. E2
  // 96 92 starts with 2 and ends as U+2592.
  char32_t c = lead & (0x7F >> length);
  for (int k = 1; k < length && i + static_cast<std::size_t>(k) < text.size(); ++k)
    c = (c << 6) | (byte(i + static_cast<std::size_t>(k)) & 0x3F);
  i += static_cast<std::size_t>(length);
  return c;
}

// C1 controls (a terminal reads U+009B as CSI, U+009D as OSC) and the
// controls that reorder text on the screen (embeddings, overrides, isolates
// and the marks), which would make a shown name differ from the stored one.
bool isHiddenControl(char32_t c) {
  return (c >= 0x80 && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// "<U+202E>": visible, plain ASCII, and says which character stood there.
std::string codePointName(char32_t c) {
  // The longest name, "<U+10FFFF>", takes 11 bytes with its terminator.
  char name[16];
  std::snprintf(name, sizeof name, "<U+%04X>", static_cast<unsigned>(c));
  return name;
}

}  // namespace

// Empty input is valid. The second byte's range is narrowed after some lead bytes, since the bit
// pattern alone would let through overlong forms, surrogates and values past the end of Unicode.
bool isValidUtf8(std::string_view bytes) {
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  // The bound is tested first, so a sequence cut off at the end of the input is refused, not read
  // past.
  auto continuation = [&](std::size_t k) { return k < n && (at(k) & 0xC0) == 0x80; };
  while (i < n) {
    unsigned char b = at(i);
    if (b < 0x80) {
      ++i;
    } else if (b >= 0xC2 && b <= 0xDF) {
      if (!continuation(i + 1)) return false;
      i += 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      if (!continuation(i + 1) || !continuation(i + 2)) return false;
      unsigned char b1 = at(i + 1);
      if (b == 0xE0 && b1 < 0xA0) return false;  // overlong
      if (b == 0xED && b1 > 0x9F) return false;  // surrogates
      i += 3;
    } else if (b >= 0xF0 && b <= 0xF4) {
      if (!continuation(i + 1) || !continuation(i + 2) || !continuation(i + 3)) return false;
      unsigned char b1 = at(i + 1);
      if (b == 0xF0 && b1 < 0x90) return false;  // overlong
      if (b == 0xF4 && b1 > 0x8F) return false;  // above U+10FFFF
      i += 4;
    } else {
      // Lands here for a continuation byte without a lead, for C0 and C1, which could only start
      // overlong ASCII, and for F5 to FF.
      return false;
    }
  }
  return true;
}

// The choice is made for the whole string: one invalid byte makes all of it CP437. CP437 bytes
// that happen to be valid UTF-8, such as C3 87, show as the single character U+00C7.
std::string displayText(std::string_view bytes) {
  if (isValidUtf8(bytes)) return std::string(bytes);
  return cp437ToUtf8(bytes);
}

// Bytes below 0x80 are copied unchanged, control bytes too; terminalText deals with those
// afterwards.
std::string cp437ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char raw : bytes) {
    auto b = static_cast<unsigned char>(raw);
    if (b < 0x80)
      out += raw;
    else
      appendUtf8(out, kHighHalf[b - 0x80]);
  }
  return out;
}

std::string terminalText(std::string_view bytes, bool keepLineFeeds) {
  std::string text = displayText(bytes);
  // A false alarm costs only the slower pass: U+2013 has the lead byte E2 and comes out of the
  // loop unchanged. A character added to isHiddenControl needs its lead byte in the test below, or
  // it slips through here.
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
    // Line feed and tab are tested before the general control case, which would otherwise turn
    // them into glyphs. Without keepLineFeeds a line feed shows as U+25D9, so the result stays on
    // one line.
    if (c == '\n' && keepLineFeeds)
      out += '\n';
    else if (c == '\t')
      out += ' ';
    else if (c < 0x20)
      appendUtf8(out, kControlGlyphs[c]);
    else if (c == 0x7F)
      appendUtf8(out, kDeleteGlyph);
    else if (isHiddenControl(c))
      out += codePointName(c);
    else
      out.append(text, start, i - start);
  }
  return out;
}

// Counts the bytes that are not continuation bytes, so C3 87 counts once. These are code points,
// not screen columns: a combining mark counts as well.
std::size_t characterCount(std::string_view utf8) {
  std::size_t count = 0;
  for (char c : utf8)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  return count;
}

std::optional<std::string> cp437FromUtf8(std::string_view utf8) {
  if (!isValidUtf8(utf8)) return std::nullopt;
  std::string out;
  bool beyondAscii = false;
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t c = nextCharacter(utf8, i);
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    beyondAscii = true;
    std::size_t found = 0;
    while (found < kHighHalf.size() && kHighHalf[found] != c) ++found;
    // One character outside the table rejects the whole text. The glyphs shown for control bytes
    // are not searched, so U+263A is rejected too.
    if (found == kHighHalf.size()) return std::nullopt;
    // The index is the byte's distance from 0x80: U+00E9 stands at index 2 and gives 0x82.
    out += static_cast<char>(0x80 + found);
  }
  // Pure ASCII has the same bytes in both encodings, so there is no second spelling to give;
  // spellingsOf relies on this to avoid a duplicate.
  if (!beyondAscii) return std::nullopt;
  return out;
}

// The text as typed comes first, followed by its CP437 bytes if they exist and differ.
std::vector<std::string> spellingsOf(const std::string& typed) {
  std::vector<std::string> spellings{typed};
  if (auto cp437 = cp437FromUtf8(typed)) spellings.push_back(*cp437);
  return spellings;
}

}  // namespace tarvick::fsys_tool
