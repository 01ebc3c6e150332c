// The areas of the area definition file, in file order. Both import passes
// walk it front to back; an area's 0-based position is its path index and
// the position plus 1 its area number in the filebase.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarvick {

inline constexpr std::size_t kMaxAreaNameLength = 255;
inline constexpr std::size_t kMaxDownloadPathLength = 259;

struct AreaRecord {
  std::string downloadPath;
  std::string name;
  std::int32_t number = 0;
  // The value of the CODEPAGE line that stood last before the block closed
  // (empty: none did) and that line's number. An import makes nothing of
  // it; fsys shows the area's texts in that code page.
  std::string codePage{};
  std::size_t codePageLine = 0;
  // The value of the block's own TAG line (the last, where it has several;
  // empty: none) and that line's number: the echo whose files fsys toss
  // puts into the area. An import makes nothing of it either.
  std::string echoTag{};
  std::size_t echoTagLine = 0;
  // The parameter file of the PARAMS line in the block (empty: none; the
  // board's parameter file gives the columns) and that line's number.
  std::string parameterFile{};
  std::size_t parameterFileLine = 0;
};

using AreaList = std::vector<AreaRecord>;

}  // namespace tarvick
