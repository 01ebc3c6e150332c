/*
 * Unwraps a seven-bit year field: 127 gives 2027, 0 gives 2028.
 */
#include "fsys/calendar_date.h"

namespace tarvick::fsys {

int calendarYear(unsigned yearField) {
  const int field = static_cast<int>(yearField & 0x7Fu);
  return field >= 80 ? 1900 + field : 2028 + field;
}

}  // namespace tarvick::fsys
