// JSON text written straight to a stream, piece by piece, so that exporting
// a record with a description of hundreds of megabytes costs a few copies
// of 64 KiB rather than several of the description.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string_view>

#include "text/code_page.h"

namespace tarvick::fsys_tool {

// A JSON string of the bytes as fsys shows them (display_text.h) in the
// code page of their area: quoted, with '"', '\\' and the control characters
// escaped, and the C1 and bidirectional controls too (isScreenControl), so
// that a document paged or printed on a terminal cannot steer it; all else
// as UTF-8.
void writeJsonString(std::ostream& out, std::string_view bytes,
                     const CodePage& page = CodePage::standard());
// null when there is none
void writeJsonString(std::ostream& out, const std::optional<std::string>& bytes,
                     const CodePage& page = CodePage::standard());
void writeJsonNumber(std::ostream& out, const std::optional<std::int64_t>& value);
void writeJsonFlag(std::ostream& out, const std::optional<std::int64_t>& value);

}  // namespace tarvick::fsys_tool
