#include "board/name_match.h"

#include <algorithm>

namespace tarvick {
namespace {

constexpr unsigned char asciiLower(unsigned char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

constexpr unsigned char asciiUpper(unsigned char c) {
  return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

bool sameLetter(char pattern, char name) {
  return asciiLower(static_cast<unsigned char>(pattern)) == asciiLower(static_cast<unsigned char>(name));
}

}  // namespace

std::string asciiLowerCopy(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = static_cast<char>(asciiLower(static_cast<unsigned char>(c)));
  return lowered;
}

int compareFolded(std::string_view a, std::string_view b) {
  std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    unsigned char x = asciiUpper(static_cast<unsigned char>(a[i]));
    unsigned char y = asciiUpper(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool wildcardMatch(std::string_view pattern, std::string_view name) {
  // Greedy matching with one remembered star: on a mismatch, the last star
  // takes one more character and matching resumes behind it. Earlier stars
  // never need revisiting, so the work stays within pattern times name.
  constexpr std::size_t kNoStar = std::string_view::npos;
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = kNoStar;
  std::size_t resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || sameLetter(pattern[p], name[n]))) {
      ++p;
      ++n;
    } else if (star != kNoStar) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace tarvick
