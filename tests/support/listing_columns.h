// The listing columns that the tests of the import and of a listing's
// fields read their lines with, so that a line written for one reads the
// same in the other.
#pragma once

#include "board/settings.h"

namespace tarvick::testing {

// "DEMO.ZIP      [07] A demonstration archive": the name in columns 1-12,
// the download counter with its brackets in 15-18, the description from
// 20; no uploader, no date, no FDESCCONT.
inline Settings exampleListingColumns() {
  Settings s;
  s.fileNameStart = 1;
  s.fileNameLength = 12;
  s.downloadCounterStart = 15;
  s.downloadCounterLength = 4;
  s.fileDescriptionStart = 20;
  return s;
}

}  // namespace tarvick::testing
