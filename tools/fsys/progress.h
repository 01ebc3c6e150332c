// A progress line on stderr for long work (fsys check, fsys prune
// --missing on a large board): the area and the files done of its total,
// rewritten in place. Only on a terminal; elsewhere it writes nothing, so
// that logs and mails of cron jobs stay clean.
#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

namespace tarvick::fsys_tool {

class Progress {
 public:
  Progress(std::ostream& err, bool enabled) : err_(err), enabled_(enabled) {}
  ~Progress() { clear(); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // "area 3 Games: 1200 of 4000 files"; shown at most a few times a
  // second, and always for the first and the last file of an area.
  void update(const std::string& area, std::uint64_t done, std::uint64_t total);
  // Removes the line, before other output goes to the terminal.
  void clear();

 private:
  std::ostream& err_;
  bool enabled_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace tarvick::fsys_tool
