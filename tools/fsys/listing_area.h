// An area as a listing shows it: its number, its name from the area file,
// and the files and bytes of it that the listing holds.
#pragma once

#include <cstdint>
#include <string>

namespace tarvick::fsys_tool {

struct ListedArea {
  std::int64_t number = 0;
  std::string name;  // the area file's bytes; empty when no name is known
  std::int64_t files = 0;
  std::int64_t bytes = 0;
};

struct ListingTotals {
  std::int64_t areas = 0;
  std::int64_t files = 0;
  std::int64_t bytes = 0;

  void add(const ListedArea& area) {
    ++areas;
    files += area.files;
    bytes += area.bytes;
  }
};

inline std::string countText(std::int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace tarvick::fsys_tool
