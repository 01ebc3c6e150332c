// ANSI art as a board's callers see it: the escape sequences an author
// puts in a FILE_ID.DIZ (ESC [ ... m for colours, ESC [ n C to move on)
// are not characters of the text but a terminal's instructions.
#pragma once

#include <cstddef>
#include <string_view>

namespace tarvick::fsys_tool {

// The control sequence that starts at `text[at]` (ESC [, parameter bytes,
// intermediate bytes, one final byte): its length, or 0 when none starts
// there. A sequence cut off by the end of the text runs to the end.
std::size_t controlSequenceLength(std::string_view text, std::size_t at);

// The columns a line takes on a terminal: each byte one, but a control
// sequence none, except a cursor-forward (ESC [ n C), which moves on n.
std::size_t shownWidth(std::string_view line);

}  // namespace tarvick::fsys_tool
