// How fsys shows the bytes a filebase keeps: the one conversion every
// output calls. The filebase stores whatever bytes the listings held, in
// the code page of their area (code_page.h; CP437 unless the area file or
// --codepage says otherwise). One rule, the same in every subcommand: a
// text that is valid UTF-8 is shown as it is; any other text is read in
// the area's code page (in a UTF-8 area each stray byte is U+FFFD). Bytes
// below 0x80 are ASCII in all of them. The output is always valid UTF-8.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/code_page.h"

namespace tarvick::fsys_tool {

// The rule above: the bytes as UTF-8 text.
std::string displayText(std::string_view bytes, const CodePage& page);
// The same for a text of no area (a path of this system, an argument):
// read as CP437 when it is not UTF-8.
std::string displayText(std::string_view bytes);
// Each byte as its CP437 character, whatever the bytes are; byte by byte, so
// a long text may be converted in pieces.
std::string cp437ToUtf8(std::string_view bytes);

// The C1 controls (a terminal reads U+009B as CSI, U+009D as OSC) and the
// controls that reorder text on the screen (embeddings, overrides, isolates
// and the marks, which would make a shown name differ from the stored one):
// U+0080-U+009F, U+061C, U+200E, U+200F, U+202A-U+202E, U+2066-U+2069.
bool isScreenControl(char32_t c);

// For the aligned and tab-separated rows that a terminal shows: the rule
// above, then each control character (0x01-0x1F, 0x7F) as its CP437 glyph
// (0x01 is a smiling face, 0x7F a house), and each C1 control
// (U+0080-U+009F) and bidirectional control (U+061C, U+200E, U+200F,
// U+202A-U+202E, U+2066-U+2069) as its code point in the form <U+202E>, so
// that no byte of a listing can move the cursor, change colours or reorder
// what is shown. A tab becomes a blank; a line feed is kept when
// `keepLineFeeds`.
std::string terminalText(std::string_view bytes, const CodePage& page, bool keepLineFeeds = false);
std::string terminalText(std::string_view bytes, bool keepLineFeeds = false);

// The number of characters (code points) of a UTF-8 text, for aligning
// columns.
std::size_t characterCount(std::string_view utf8);

// The CP437 bytes of a UTF-8 text whose characters are all in CP437, so that
// a name typed on a UTF-8 terminal finds a name stored in CP437; empty when
// the text has no character beyond ASCII or one that CP437 lacks.
std::optional<std::string> cp437FromUtf8(std::string_view utf8);

// A text as typed, and, when it was typed in UTF-8 with characters of the
// code page beyond ASCII, the bytes a listing in that code page would hold
// for it: the spellings to look a typed name or word up by.
std::vector<std::string> spellingsOf(const std::string& typed, const CodePage& page);
std::vector<std::string> spellingsOf(const std::string& typed);  // CP437

}  // namespace tarvick::fsys_tool
