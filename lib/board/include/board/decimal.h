#pragma once

#include <cstdint>
#include <string_view>

namespace tarvick {

// The C library's decimal conversion as the board's files use it: leading
// white space (tab, line feed, vertical tab, form feed, carriage return,
// blank), one optional sign, then digits up to the first other character.
// No digits give 0. A number beyond the signed 32-bit range saturates at
// INT32_MAX or INT32_MIN instead of wrapping.
std::int32_t decimalValue(std::string_view text);

}  // namespace tarvick
