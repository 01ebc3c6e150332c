// Bytes as a test's trace can show them: printable ASCII as it is, any
// other byte as \xNN.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace tarvick::testing {

inline std::string printable(std::string_view text) {
  std::string out;
  for (char raw : text) {
    auto c = static_cast<unsigned char>(raw);
    if (c >= 0x20 && c < 0x7F) {
      out.push_back(static_cast<char>(c));
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

}  // namespace tarvick::testing
