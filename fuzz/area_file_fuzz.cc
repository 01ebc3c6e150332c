// The area definition file reader on arbitrary bytes. A run fails when an
// area breaks a field limit, when a refused file changes the caller's list,
// or when a value holds a character that no word can hold.
#include <cstddef>
#include <cstdint>
#include <string>

#include "board/area_file.h"
#include "board/area_list.h"
#include "board/read_status.h"
#include "fuzz_support.h"

namespace {

bool holdsNoWordBreak(const std::string& value) {
  return value.find_first_of(std::string(" \r\n\0", 4)) == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvick;
  static const std::string path = fuzz::scratchDirectory() + "/File_Areas";
  fuzz::writeFile(path, {reinterpret_cast<const char*>(data), size});

  // One area already in the list: the reader appends to it, or on a refusal
  // leaves it exactly as it was.
  const AreaRecord sentinel{"SENTINEL\\PATH", "Sentinel", 99};
  AreaList areas{sentinel};
  ReadStatus status = readAreaFile(path, areas, fuzz::discardedOutput());
  FUZZ_CHECK(status.kind != ReadStatus::Kind::cannotOpen, "an existing file must be opened");
  FUZZ_CHECK(!areas.empty() && areas.front().downloadPath == sentinel.downloadPath &&
                 areas.front().name == sentinel.name && areas.front().number == sentinel.number,
             "the list's earlier areas must stay as they were");
  if (!status.ok()) {
    FUZZ_CHECK(areas.size() == 1, "a refused file must add no area");
    if (status.kind == ReadStatus::Kind::valueTooLong)
      FUZZ_CHECK(status.keyword == "NAME" || status.keyword == "DLPATH", status.keyword);
    return 0;
  }
  for (std::size_t i = 1; i < areas.size(); ++i) {
    const AreaRecord& area = areas[i];
    FUZZ_CHECK(area.name.size() <= kMaxAreaNameLength, area.name.substr(0, 80));
    FUZZ_CHECK(area.downloadPath.size() <= kMaxDownloadPathLength, area.downloadPath.substr(0, 80));
    FUZZ_CHECK(holdsNoWordBreak(area.name), area.name);
    FUZZ_CHECK(holdsNoWordBreak(area.downloadPath), area.downloadPath);
  }
  return 0;
}
