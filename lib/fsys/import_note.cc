#include "import_note.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string_view>

namespace tarvick::fsys {
namespace {

constexpr std::int64_t kNanoseconds = 1'000'000'000;
constexpr std::string_view kBegan = "began ";
// Longer than any note: a read that fills it is no note.
constexpr std::size_t kMostNoteBytes = 64;

bool allDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::int64_t importClockNow() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec) * kNanoseconds + now.tv_nsec;
}

void writeImportNote(const std::string& filebaseFile, std::int64_t began) {
  char text[kMostNoteBytes];
  const int length = std::snprintf(text, sizeof text, "began %lld.%09lld\n",
                                   static_cast<long long>(began / kNanoseconds),
                                   static_cast<long long>(began % kNanoseconds));
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof text) return;
  const std::string path = filebaseFile + kImportNoteSuffix;
  // One short write: a note cut short by a crash or a full disk does not
  // read as one, and a listing then looks changed rather than taken in.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) return;
  [[maybe_unused]] const ssize_t written = ::write(fd, text, static_cast<std::size_t>(length));
  ::close(fd);
}

std::optional<std::int64_t> readImportNote(const std::string& filebaseFile) {
  const std::string path = filebaseFile + kImportNoteSuffix;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  char buffer[kMostNoteBytes];
  std::size_t got = 0;
  for (ssize_t n; got < sizeof buffer && (n = ::read(fd, buffer + got, sizeof buffer - got)) > 0;)
    got += static_cast<std::size_t>(n);
  ::close(fd);
  std::string_view note(buffer, got);
  if (got == sizeof buffer || !note.starts_with(kBegan) || !note.ends_with('\n')) return std::nullopt;
  note.remove_prefix(kBegan.size());
  note.remove_suffix(1);
  const std::size_t point = note.find('.');
  if (point == std::string_view::npos) return std::nullopt;
  const std::string_view seconds = note.substr(0, point), fraction = note.substr(point + 1);
  // Ten digits of seconds (to the year 2286) stay inside 64 bits of
  // nanoseconds.
  if (!allDigits(seconds) || seconds.size() > 10 || fraction.size() != 9 || !allDigits(fraction))
    return std::nullopt;
  std::int64_t value = 0;
  for (char c : seconds) value = value * 10 + (c - '0');
  value *= kNanoseconds;
  std::int64_t nanoseconds = 0;
  for (char c : fraction) nanoseconds = nanoseconds * 10 + (c - '0');
  return value + nanoseconds;
}

}  // namespace tarvick::fsys
