#include "listing/listing_line_ends.h"

#include <fstream>

namespace tarvick::fsys_tool {

bool firstLineEndsInCrLf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char previous = '\0';
  // A listing line is read up to its LF, however long it is.
  for (char c; in.get(c);) {
    if (c == '\n') return previous == '\r';
    previous = c;
  }
  return false;
}

std::string withCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

}  // namespace tarvick::fsys_tool
