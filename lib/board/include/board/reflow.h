// Turning a listing's one-line description into the filebase's lines.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvick {

// The filebase's description field holds 1023 characters.
inline constexpr std::size_t kMaxDescriptionLength = 1023;

// The words of `field` (runs of characters other than the blank), joined by
// single blanks, with a line feed after the word with which the whole text
// (line feeds included) reaches 60, 120, ... 420 characters: at most seven
// line feeds, eight lines. A field without words gives an empty text. The
// result never exceeds 1023 characters: the first word that would carry it
// past the limit, with its blank and line feeds, is dropped with every word
// after it; a first word of more than 1023 characters is cut to 1023.
std::string reflowDescription(std::string_view field);

}  // namespace tarvick
