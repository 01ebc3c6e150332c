// The wildcard matcher of the directory search against a plain dynamic
// programme over pattern and name. The first byte splits the rest into the
// pattern and the name. Inputs beyond a few thousand cells of the table only
// run the matcher, so that its worst case (pattern times name) shows up as a
// timeout rather than being hidden by the slower reference.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "board/name_match.h"
#include "fuzz_support.h"

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// matches[i][j]: the first i characters of the pattern match the first j of the name.
bool referenceMatch(std::string_view pattern, std::string_view name) {
  const std::size_t width = name.size() + 1;
  std::vector<char> matches((pattern.size() + 1) * width, 0);
  auto at = [&](std::size_t i, std::size_t j) -> char& { return matches[i * width + j]; };
  at(0, 0) = 1;
  for (std::size_t i = 1; i <= pattern.size(); ++i) {
    char p = pattern[i - 1];
    for (std::size_t j = 0; j <= name.size(); ++j) {
      if (p == '*')
        at(i, j) = static_cast<char>(at(i - 1, j) || (j > 0 && at(i, j - 1)));
      else if (j > 0 && (p == '?' || lower(p) == lower(name[j - 1])))
        at(i, j) = at(i - 1, j - 1);
    }
  }
  return at(pattern.size(), name.size()) != 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::size_t split = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  if (split > rest.size()) split = rest.size();
  std::string_view pattern = rest.substr(0, split);
  std::string_view name = rest.substr(split);
  bool matched = tarvick::wildcardMatch(pattern, name);
  if ((pattern.size() + 1) * (name.size() + 1) <= 1u << 16) {
    FUZZ_CHECK(matched == referenceMatch(pattern, name),
               "pattern \"" + std::string(pattern) + "\" name \"" + std::string(name) + "\"");
  }
  return 0;
}
