// The mistakes a sysop makes in the two configuration files that tarvick
// passes over in silence or with a message that names no line: each named
// with its file and line. The files are read line by line with the same
// reader, line capacities and keyword tables as tarvick reads them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "board/area_list.h"
#include "check/layout_fit.h"

namespace tarvick::fsys_tool {

struct ConfigMistake {
  std::string file;  // as configured
  std::size_t line = 0;
  std::string problem;
  std::int64_t area = 0;  // the area it concerns; 0 for the whole board
};

// The parameter file line that last set each of the six layout values
// (in the order of kLayoutKeywords); 0 where no line did.
using LayoutLines = std::array<std::size_t, kLayoutKeywords.size()>;

// Keywords tarvick calls unknown ("uknown keyword in configfile-line",
// which says neither line nor word), with the right spelling where it is
// one of tarvick's in other case, or joined to its value by "=" or a tab;
// a ";" after blanks, which makes no comment; a keyword without a value.
// `lines` receives where each layout value was set.
std::vector<ConfigMistake> parameterFileMistakes(const std::string& path, LayoutLines& lines);

// A NAME or DLPATH of several words (tarvick keeps the first), a keyword of
// tarvick's in other case (passed over without a word), and a download
// path whose directory exists only in another letter case. `areas` are the
// areas as tarvick read them from the same file; relative download paths
// start in `filebaseDirectory`.
std::vector<ConfigMistake> areaFileMistakes(const std::string& path, const AreaList& areas,
                                            const std::string& filebaseDirectory);

// `path` (a local directory path) with each component that does not
// exist replaced by one that differs from it in ASCII case only; empty
// when there is none, or when the path exists as it is.
std::string directoryInOtherCase(const std::string& path);

}  // namespace tarvick::fsys_tool
