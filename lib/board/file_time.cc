#include "board/file_time.h"

#include "fsys/date_word.h"

namespace tarvick {

void dosDateTime(std::time_t time, std::uint16_t& dosDate, std::uint16_t& dosTime) {
  fsys::DosWords words;
  struct tm local {};
  if (::localtime_r(&time, &local) == nullptr) {
    // Only a time too far from the epoch for a calendar year fails here.
    words = time < 0 ? fsys::kFirstDosWords : fsys::kLastDosWords;
  } else {
    words = fsys::dosWords(static_cast<long long>(local.tm_year) + 1900, static_cast<unsigned>(local.tm_mon + 1),
                           static_cast<unsigned>(local.tm_mday), static_cast<unsigned>(local.tm_hour),
                           static_cast<unsigned>(local.tm_min), static_cast<unsigned>(local.tm_sec));
  }
  dosDate = words.date;
  dosTime = words.time;
}

}  // namespace tarvick
