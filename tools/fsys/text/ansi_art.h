// ANSI art as a board's callers see it: the escape sequences an author
// puts in a FILE_ID.DIZ (ESC [ ... m for colours, ESC [ n C to move on)
// are not characters of the text but a terminal's instructions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarvick::fsys_tool {

// The control sequence that starts at `text[at]` (ESC [, parameter bytes,
// intermediate bytes, one final byte): its length, or 0 when none starts
// there. A sequence cut off by the end of the text runs to the end.
std::size_t controlSequenceLength(std::string_view text, std::size_t at);

// The columns a line takes on a terminal: each byte one, but a control
// sequence none, except a cursor-forward (ESC [ n C), which moves on n.
std::size_t shownWidth(std::string_view line);

// Whether a text holds a control sequence: art to be drawn, not shown as
// its bytes.
bool holdsControlSequences(std::string_view text);

// A stretch of art in one colour: the text's bytes (line feeds among them),
// the 16 colours of a DOS screen by their number (0 black ... 7 light
// grey, 8 dark grey ... 15 white), the foreground with its bright bit.
struct ArtRun {
  std::string bytes;
  int foreground = 7;
  int background = 0;
  bool operator==(const ArtRun&) const = default;
};

// The art as a DOS screen draws it: SGR codes (ESC [ ... m: 0 reset, 1
// bold as the bright colours, 22 not bold, 7 and 27 reverse, 30-37 and
// 90-97 the foreground, 40-47 and 100-107 the background, 39 and 49 the
// defaults) set the colour of the runs that follow, across lines as on
// the screen; a cursor-forward (ESC [ n C) becomes n blanks in the
// background, never past 1023 columns of a line; every other control
// sequence, and an ESC with the byte after it, is dropped. Runs of one
// colour are joined.
std::vector<ArtRun> drawArt(std::string_view text);

// The art's text alone, drawn as above but without colours.
std::string plainArt(std::string_view text);

}  // namespace tarvick::fsys_tool
