#include "text/json_text.h"

#include <algorithm>
#include <string>

#include "text/display_text.h"

namespace tarvick::fsys_tool {
namespace {

constexpr std::size_t kPiece = std::size_t{64} * 1024;

// Escapes valid UTF-8 as JSON wants it and writes it out in pieces.
class Escaper {
 public:
  explicit Escaper(std::ostream& out) : out_(out) { pending_.reserve(kPiece + 8); }
  ~Escaper() { flush(); }
  Escaper(const Escaper&) = delete;
  Escaper& operator=(const Escaper&) = delete;

  void add(std::string_view utf8) {
    for (std::size_t i = 0; i < utf8.size(); ++i) {
      const char c = utf8[i];
      // Every C1 and bidirectional control starts with one of these bytes
      // (isScreenControl): only those are looked at as characters.
      if (const auto lead = static_cast<unsigned char>(c); lead == 0xC2 || lead == 0xD8 || lead == 0xE2) {
        std::size_t next = i;
        if (const char32_t character = nextCharacter(utf8, next); isScreenControl(character)) {
          escape(character);
          i = next - 1;
          if (pending_.size() >= kPiece) flush();
          continue;
        }
      }
      switch (c) {
        case '"': pending_ += "\\\""; break;
        case '\\': pending_ += "\\\\"; break;
        case '\b': pending_ += "\\b"; break;
        case '\f': pending_ += "\\f"; break;
        case '\n': pending_ += "\\n"; break;
        case '\r': pending_ += "\\r"; break;
        case '\t': pending_ += "\\t"; break;
        default:
          if (static_cast<unsigned char>(c) < 0x20) {
            escape(static_cast<unsigned char>(c));
          } else {
            pending_ += c;
          }
      }
      if (pending_.size() >= kPiece) flush();
    }
  }

  // A \u escape with four small hex digits, the form JSON has for the
  // controls below 0x20; every character escaped is in the first plane.
  void escape(char32_t c) {
    static constexpr char kHex[] = "0123456789abcdef";
    pending_ += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) pending_ += kHex[(c >> shift) & 0xF];
  }

  void flush() {
    if (!pending_.empty() && out_) out_.write(pending_.data(), static_cast<std::streamsize>(pending_.size()));
    pending_.clear();
  }

 private:
  std::ostream& out_;
  std::string pending_;
};

}  // namespace

void writeJsonString(std::ostream& out, std::string_view bytes, const CodePage& page) {
  // Most texts (names, dates, reasons) are printable ASCII that needs no
  // escape: they go out as they are, without the escaper's buffer.
  if (std::all_of(bytes.begin(), bytes.end(),
                  [](char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; })) {
    out << '"' << bytes << '"';
    return;
  }
  out << '"';
  {
    Escaper escaper(out);
    if (isValidUtf8(bytes)) {
      escaper.add(bytes);
    } else {
      // Converted in pieces, each ending where a character does: a UTF-8
      // sequence is never cut between two of them.
      std::string piece;
      for (std::size_t at = 0; at < bytes.size() && out;) {
        std::size_t end = std::min(bytes.size(), at + kPiece);
        if (page.isUtf8())
          for (std::size_t back = 0; back < 3 && end < bytes.size() && end > at + 1 &&
                                     (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80;
               ++back)
            --end;
        piece.clear();
        page.appendUtf8(piece, bytes.substr(at, end - at));
        escaper.add(piece);
        at = end;
      }
    }
  }
  out << '"';
}

void writeJsonString(std::ostream& out, const std::optional<std::string>& bytes,
                     const CodePage& page) {
  if (bytes)
    writeJsonString(out, std::string_view(*bytes), page);
  else
    out << "null";
}

void writeJsonNumber(std::ostream& out, const std::optional<std::int64_t>& value) {
  if (value)
    out << *value;
  else
    out << "null";
}

void writeJsonFlag(std::ostream& out, const std::optional<std::int64_t>& value) {
  if (value)
    out << (*value != 0 ? "true" : "false");
  else
    out << "null";
}

}  // namespace tarvick::fsys_tool
