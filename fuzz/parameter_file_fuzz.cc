// The parameter file reader on arbitrary bytes. Besides crashes and
// undefined behaviour, a run fails when a value breaks its field's limit.
#include <cstddef>
#include <cstdint>
#include <string>

#include "board/parameter_file.h"
#include "board/read_status.h"
#include "board/settings.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvick;
  static const std::string path = fuzz::scratchDirectory() + "/tarvick.prm";
  fuzz::writeFile(path, {reinterpret_cast<const char*>(data), size});

  Settings settings;
  settings.parameterFilePath = path;
  ReadStatus status = readParameterFile(path, settings, fuzz::discardedOutput());
  FUZZ_CHECK(status.ok(), "an existing file must always be read");
  FUZZ_CHECK(settings.fileDateFormat.size() <= kMaxDateFormatLength, settings.fileDateFormat);
  // A word never holds a blank, and the reader never sees a CR, a line feed or a NUL.
  FUZZ_CHECK(settings.fileDateFormat.find_first_of(std::string(" \r\n\0", 4)) == std::string::npos,
             settings.fileDateFormat);
  FUZZ_CHECK(settings.parameterFilePath == path, "the reader must not touch the paths");
  return 0;
}
