// How the board's file system matched and ordered file names: letters
// without regard to ASCII case, "*" and "?" as wildcards.
#pragma once

#include <string>
#include <string_view>

namespace tarvick {

// `text` with the ASCII letters in lower case; other bytes as they are.
std::string asciiLowerCopy(std::string_view text);

// "*" matches any run of characters, "?" any one character; letters match
// without regard to ASCII case.
bool wildcardMatch(std::string_view pattern, std::string_view name);

// The order in which the board's file system handed out matching names
// (negative, zero or positive, like strcmp): case folded to upper case, as
// its directory tree was sorted, so "_A" comes after "AB". Bytes from 0x80
// up are not folded.
int compareFolded(std::string_view a, std::string_view b);

}  // namespace tarvick
