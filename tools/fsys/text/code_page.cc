#include "text/code_page.h"

#include <iconv.h>
#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>

namespace tarvick::fsys_tool {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// CP437 0x80-0xFF as a DOS screen draws them: accented letters, the box
// and block characters, Greek and mathematical signs. glibc's own CP437
// agrees above 0x7F; this table is kept so that fsys draws CP437 whatever
// iconv a system has.
constexpr std::array<char32_t, 128> kCp437HighHalf = {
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

struct Known {
  const char* name;   // as the area file and --codepage give it
  const char* iconv;  // as glibc's iconv knows it
};

constexpr std::array<Known, 14> kKnown = {{
    {"cp437", "CP437"},
    {"cp850", "CP850"},
    {"cp852", "CP852"},
    {"cp866", "CP866"},
    {"koi8-r", "KOI8-R"},
    {"koi8-u", "KOI8-U"},
    {"cp1250", "CP1250"},
    {"cp1251", "CP1251"},
    {"cp1252", "CP1252"},
    {"iso-8859-1", "ISO-8859-1"},
    {"iso-8859-2", "ISO-8859-2"},
    {"iso-8859-5", "ISO-8859-5"},
    {"iso-8859-15", "ISO-8859-15"},
    {"utf-8", "UTF-8"},
}};

bool sameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// The character of one byte in a code page, by iconv; U+FFFD where the
// code page defines none.
class ByteDecoder {
 public:
  explicit ByteDecoder(const char* codePage) : cd_(::iconv_open("UTF-32LE", codePage)) {}
  ~ByteDecoder() {
    if (ok()) ::iconv_close(cd_);
  }
  ByteDecoder(const ByteDecoder&) = delete;
  ByteDecoder& operator=(const ByteDecoder&) = delete;

  // iconv_open's way of saying it knows no such code page.
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }  // NOLINT(performance-no-int-to-ptr)

  char32_t decode(unsigned char byte) {
    char in = static_cast<char>(byte);
    std::array<unsigned char, 16> out{};
    char* inPointer = &in;
    std::size_t inLeft = 1;
    char* outPointer = reinterpret_cast<char*>(out.data());
    std::size_t outLeft = out.size();
    ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    if (::iconv(cd_, &inPointer, &inLeft, &outPointer, &outLeft) == static_cast<std::size_t>(-1))
      return kReplacement;
    // Exactly one character, as a single-byte code page gives.
    if (out.size() - outLeft != 4) return kReplacement;
    return static_cast<char32_t>(out[0]) | static_cast<char32_t>(out[1]) << 8 |
           static_cast<char32_t>(out[2]) << 16 | static_cast<char32_t>(out[3]) << 24;
  }

 private:
  iconv_t cd_;
};

locale_t utf8Locale() {
  // C.UTF-8 is built into glibc: its case mappings are Unicode's, whatever
  // locale the sysop runs in.
  static const locale_t locale = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return locale;
}

}  // namespace

// Builds each code page the first time it is asked for, once.
class CodePageTables {
 public:
  static CodePageTables& instance() {
    static CodePageTables tables;
    return tables;
  }

  const CodePage& get(std::size_t index) {
    std::call_once(built_[index], [&] { build(index); });
    return *pages_[index];
  }

 private:
  CodePageTables() = default;

  void build(std::size_t index) {
    pages_[index].reset(new CodePage());
    CodePage& page = *pages_[index];
    page.name_ = kKnown[index].name;
    page.utf8_ = page.name_ == "utf-8";
    for (std::size_t b = 0; b < 0x80; ++b) page.characters_[b] = static_cast<char32_t>(b);
    if (page.utf8_) {
      for (std::size_t b = 0x80; b < 0x100; ++b) page.characters_[b] = kReplacement;
    } else if (page.name_ == "cp437") {
      for (std::size_t b = 0x80; b < 0x100; ++b) page.characters_[b] = kCp437HighHalf[b - 0x80];
    } else {
      ByteDecoder decoder(kKnown[index].iconv);
      for (std::size_t b = 0x80; b < 0x100; ++b)
        page.characters_[b] = decoder.ok() ? decoder.decode(static_cast<unsigned char>(b)) : kReplacement;
    }
    for (std::size_t b = 0; b < 0x100; ++b) {
      std::string utf8;
      appendCharacter(utf8, page.characters_[b]);
      // Every character of these code pages is in the first plane.
      page.encodedLength_[b] = static_cast<unsigned char>(utf8.size());
      for (std::size_t k = 0; k < utf8.size() && k < 3; ++k) page.encoded_[b][k] = utf8[k];
    }
    if (!page.utf8_) {
      for (std::size_t b = 0x80; b < 0x100; ++b)
        if (page.characters_[b] != kReplacement)
          page.bytesByCharacter_.emplace_back(page.characters_[b], static_cast<unsigned char>(b));
      // Stable: of two bytes of one character the first stays first.
      std::stable_sort(page.bytesByCharacter_.begin(), page.bytesByCharacter_.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    for (std::size_t b = 0; b < 0x100; ++b) {
      page.fold_[b] = static_cast<unsigned char>(b);
      // UTF-8 folds only ASCII byte for byte; its other letters are folded
      // as characters by those who search them.
      if (page.utf8_ && b >= 0x80) continue;
      const char32_t small = smallLetter(page.characters_[b]);
      if (small == page.characters_[b]) continue;
      // A letter beyond ASCII never folds into it, nor ASCII out of it: a
      // word of ASCII is then found by ASCII folding in every code page.
      for (std::size_t other = b < 0x80 ? 0 : 0x80; other < (b < 0x80 ? 0x80 : 0x100); ++other)
        if (page.characters_[other] == small) {
          page.fold_[b] = static_cast<unsigned char>(other);
          break;
        }
    }
  }

  std::array<std::unique_ptr<CodePage>, kKnown.size()> pages_;
  std::array<std::once_flag, kKnown.size()> built_;
};

const std::vector<std::string>& CodePage::names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> list;
    for (const Known& k : kKnown) list.emplace_back(k.name);
    return list;
  }();
  return names;
}

std::string CodePage::nameList() {
  std::string list;
  for (const std::string& name : names()) list += (list.empty() ? "" : ", ") + name;
  return list;
}

const CodePage* CodePage::named(std::string_view name) {
  for (std::size_t i = 0; i < kKnown.size(); ++i)
    if (sameIgnoringAsciiCase(name, kKnown[i].name)) return &CodePageTables::instance().get(i);
  return nullptr;
}

const CodePage& CodePage::standard() { return CodePageTables::instance().get(0); }

void CodePage::appendUtf8(std::string& out, std::string_view bytes) const {
  if (utf8_) {
    for (std::size_t i = 0; i < bytes.size();) {
      std::size_t length = validSequenceAt(bytes, i);
      if (length) {
        out.append(bytes, i, length);
        i += length;
      } else {
        appendCharacter(out, kReplacement);
        ++i;
      }
    }
    return;
  }
  for (char raw : bytes) {
    auto b = static_cast<unsigned char>(raw);
    if (b < 0x80)
      out += raw;
    else
      out.append(encoded_[b].data(), encodedLength_[b]);
  }
}

std::string CodePage::toUtf8(std::string_view bytes) const {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  appendUtf8(out, bytes);
  return out;
}

std::optional<std::string> CodePage::fromUtf8(std::string_view utf8) const {
  bool beyondAscii = false;
  if (!isValidUtf8(utf8, beyondAscii)) return std::nullopt;
  // ASCII is spelled alike in every code page.
  if (utf8_ || !beyondAscii) return std::string(utf8);
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t c = nextCharacter(utf8, i);
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    std::size_t found = 0x80;
    while (found < 0x100 && characters_[found] != c) ++found;
    if (found == 0x100 || c == kReplacement) return std::nullopt;
    out += static_cast<char>(found);
  }
  return out;
}

std::optional<unsigned char> CodePage::byteOf(char32_t c) const {
  if (c < 0x80) return static_cast<unsigned char>(c);
  auto at = std::lower_bound(bytesByCharacter_.begin(), bytesByCharacter_.end(), c,
                             [](const auto& entry, char32_t wanted) { return entry.first < wanted; });
  if (at == bytesByCharacter_.end() || at->first != c) return std::nullopt;
  return at->second;
}

void CodePage::appendFolded(std::string& out, std::string_view bytes) const {
  const std::size_t start = out.size();
  out.resize(start + bytes.size());
  const char* from = bytes.data();
  char* to = out.data() + start;
  // Eight bytes at a time (asciiLowerEight); the bytes above 0x7F of the
  // eight then go through the table.
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t x = 0;
    std::memcpy(&x, from + i, 8);
    const std::uint64_t folded = asciiLowerEight(x);
    std::memcpy(to + i, &folded, 8);
    if (x & kTopBits)
      for (std::size_t k = i; k < i + 8; ++k) to[k] = static_cast<char>(fold_[static_cast<unsigned char>(from[k])]);
  }
  for (; i < bytes.size(); ++i) to[i] = static_cast<char>(fold_[static_cast<unsigned char>(from[i])]);
}

char32_t smallLetter(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
  locale_t locale = utf8Locale();
  if (locale == static_cast<locale_t>(nullptr)) return c;
  return static_cast<char32_t>(::towlower_l(static_cast<wint_t>(c), locale));
}

void appendCharacter(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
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

char32_t nextCharacter(std::string_view text, std::size_t& i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  char32_t c = lead & (0x7F >> length);
  for (int k = 1; k < length && i + static_cast<std::size_t>(k) < text.size(); ++k)
    c = (c << 6) | (byte(i + static_cast<std::size_t>(k)) & 0x3F);
  i += static_cast<std::size_t>(length);
  return c;
}

std::size_t validSequenceAt(std::string_view bytes, std::size_t i) {
  const std::size_t n = bytes.size();
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  auto continuation = [&](std::size_t k) { return k < n && (at(k) & 0xC0) == 0x80; };
  unsigned char b = at(i);
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) return continuation(i + 1) ? 2 : 0;
  if (b >= 0xE0 && b <= 0xEF) {
    if (!continuation(i + 1) || !continuation(i + 2)) return 0;
    unsigned char b1 = at(i + 1);
    if (b == 0xE0 && b1 < 0xA0) return 0;  // overlong
    if (b == 0xED && b1 > 0x9F) return 0;  // surrogates
    return 3;
  }
  if (b >= 0xF0 && b <= 0xF4) {
    if (!continuation(i + 1) || !continuation(i + 2) || !continuation(i + 3)) return 0;
    unsigned char b1 = at(i + 1);
    if (b == 0xF0 && b1 < 0x90) return 0;  // overlong
    if (b == 0xF4 && b1 > 0x8F) return 0;  // above U+10FFFF
    return 4;
  }
  return 0;
}

bool isValidUtf8(std::string_view bytes) {
  bool beyondAscii = false;
  return isValidUtf8(bytes, beyondAscii);
}

bool isValidUtf8(std::string_view bytes, bool& beyondAscii) {
  beyondAscii = false;
  for (std::size_t i = 0; i < bytes.size();) {
    // Runs of ASCII, the most of any listing, go eight bytes at a time.
    while (i + 8 <= bytes.size()) {
      std::uint64_t word = 0;
      for (std::size_t k = 0; k < 8; ++k)
        word |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i + k])) << (8 * k);
      if (word & 0x8080808080808080ULL) break;
      i += 8;
    }
    if (i >= bytes.size()) break;
    std::size_t length = validSequenceAt(bytes, i);
    if (!length) return false;
    beyondAscii = beyondAscii || length > 1;
    i += length;
  }
  return true;
}

}  // namespace tarvick::fsys_tool
