/*
 * Keeps one status line on a stream, rewriting it in place and dropping updates that follow the
 * last written one too closely. The methods share shown_, whether a line is standing, and last_,
 * when it was written.
 */
#include "progress.h"

namespace tarvick::fsys_tool {
namespace {

constexpr auto kInterval = std::chrono::milliseconds(100);

}  // namespace

void Progress::update(const std::string& area, std::uint64_t done, std::uint64_t total) {
  if (!enabled_) return;
  auto now = std::chrono::steady_clock::now();
  // After clear() shown_ is false, so the next count is written at once, however recent last_ is.
  if (shown_ && done != 0 && done != total && now - last_ < kInterval) return;
  last_ = now;
  // Carriage return, the text, then "erase to the end of the line" for
  // what a longer earlier line left.
  err_ << "\rfsys: area " << area << ": " << done << " of " << total << ' ' << unit_ << "\x1b[K"
       << std::flush;
  shown_ = true;
}

void Progress::update(const std::string& area, std::uint64_t done) {
  if (!enabled_) return;
  auto now = std::chrono::steady_clock::now();
  // Without a total the last count cannot be recognised, so it is dropped if it comes within the
  // interval.
  if (shown_ && done != 0 && now - last_ < kInterval) return;
  last_ = now;
  err_ << "\rfsys: area " << area << ": " << done << ' ' << unit_ << "\x1b[K" << std::flush;
  shown_ = true;
}

void Progress::line(const std::string& what, const std::string& text, bool force) {
  if (!enabled_) return;
  auto now = std::chrono::steady_clock::now();
  if (shown_ && !force && now - last_ < kInterval) return;
  last_ = now;
  err_ << "\rfsys: " << what << ": " << text << "\x1b[K" << std::flush;
  shown_ = true;
}

void Progress::clear() {
  // A disabled Progress never sets shown_, so no escape codes are written; nor does a second
  // clear(), such as the destructor's, write any.
  if (!shown_) return;
  err_ << "\r\x1b[K" << std::flush;
  shown_ = false;
}

}  // namespace tarvick::fsys_tool
