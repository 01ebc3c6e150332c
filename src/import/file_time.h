// A file's time as the DOS date and time words that the board's directory
// search reported for it.
#pragma once

#include <cstdint>
#include <ctime>

namespace tarvick {

// Local time, years before 1980 as 1980-01-01 00:00:00, years after 2107 as
// 2107-12-31 23:59:58.
void dosDateTime(std::time_t time, std::uint16_t& dosDate, std::uint16_t& dosTime);

}  // namespace tarvick
