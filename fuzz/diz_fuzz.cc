// An uploaded archive through the FILE_ID.DIZ reader. The input is the
// archive's bytes; the seeds are small archives of each format libarchive
// writes (made by fuzz_diz_seeds), so mutations start inside real headers.
//
// A run fails on a crash or sanitizer report in the reader or in
// libarchive, and on a broken promise of the result: a description taken
// is not empty, holds at most 1023 characters and 10 lines, no carriage
// return, no NUL or Ctrl-Z, and does not end in a line feed; anything not
// taken has a reason to print.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "archives/diz_reader.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tarvick::fsys_tool::DizResult;
  // Tighter than the tool's limits, so that a compression bomb in the
  // input costs milliseconds, not seconds.
  tarvick::fsys_tool::DizLimits limits;
  limits.maxExpandedBytes = 4 << 20;
  limits.maxEntries = 2048;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  DizResult result = tarvick::fsys_tool::readDizBytes(bytes, limits);
  const std::string& text = result.text;
  if (result.outcome == DizResult::Outcome::kTaken) {
    FUZZ_CHECK(!text.empty(), "taken but empty");
    FUZZ_CHECK(text.size() <= 1023, std::to_string(text.size()) + " characters");
    FUZZ_CHECK(std::count(text.begin(), text.end(), '\n') <= 9, text);
    FUZZ_CHECK(text.find_first_of(std::string_view("\r\x1A\0", 3)) == std::string::npos, text);
    FUZZ_CHECK(text.back() != '\n', text);
    FUZZ_CHECK(!result.entryName.empty(), "taken from an entry without a name");
  } else {
    FUZZ_CHECK(text.empty(), text);
    FUZZ_CHECK(!tarvick::fsys_tool::skipReason(result, limits).empty(), "no reason");
  }
  return 0;
}
