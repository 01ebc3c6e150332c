// Text files as DOS wrote them: every LF preceded by a CR.
#pragma once

#include <string>

namespace tarvick::testing {

inline std::string withCrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace tarvick::testing
