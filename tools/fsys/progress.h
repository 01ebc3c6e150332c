// A progress line on stderr for long work (fsys check, fsys prune
// --missing on a large board): the area and the lines or files done of its
// total,
// rewritten in place. Only on a terminal; elsewhere it writes nothing, so
// that logs and mails of cron jobs stay clean.
#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>

namespace tarvick::fsys_tool {

class Progress {
 public:
  // `unit`: what is counted, "lines" or "files".
  Progress(std::ostream& err, bool enabled, std::string unit)
      : err_(err), enabled_(enabled), unit_(std::move(unit)) {}
  ~Progress() { clear(); }
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // "fsys: area 3 Games: 1200 of 4000 files"; shown at most a few times a
  // second, and always for the first and the last file of an area.
  void update(const std::string& area, std::uint64_t done, std::uint64_t total);
  // The same where the total is not known beforehand: "N files" alone.
  void update(const std::string& area, std::uint64_t done);
  // "fsys: WHAT: TEXT" for work that says more than a count; shown at
  // most a few times a second unless `force`.
  void line(const std::string& what, const std::string& text, bool force);
  // Removes the line, before other output goes to the terminal.
  void clear();

 private:
  std::ostream& err_;
  bool enabled_;
  std::string unit_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace tarvick::fsys_tool
