/*
 * Gives the harnesses resources made on first use and kept for later inputs: one scratch directory
 * and one stream to /dev/null. The file writer and the stream report an error through fail(),
 * which prints and aborts, so a broken setup ends the run. A scratch directory that cannot be made
 * throws instead.
 */
#include "fuzz_support.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace tarvick::fuzz {
namespace {

std::string makeScratch() {
  std::error_code error;
  std::filesystem::path base = std::filesystem::is_directory("/dev/shm", error)
                                   ? std::filesystem::path("/dev/shm")
                                   : std::filesystem::temp_directory_path();
  std::string pattern = (base / "tarvick-fuzz-XXXXXX").string();
  // mkdtemp overwrites the X's in place, so it needs a writable, NUL-terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
  return buffer.data();
}

struct Scratch {
  std::string path = makeScratch();
  ~Scratch() {
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

}  // namespace

const std::string& scratchDirectory() {
  static Scratch scratch;
  return scratch.path;
}

void writeFile(const std::string& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) fail(__FILE__, __LINE__, "open", path);
  std::size_t done = 0;
  // write may take fewer bytes than asked, so each pass resumes at done.
  while (done < bytes.size()) {
    ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (written <= 0) fail(__FILE__, __LINE__, "write", path);
    done += static_cast<std::size_t>(written);
  }
  ::close(fd);
}

std::FILE* discardedOutput() {
  static std::FILE* out = std::fopen("/dev/null", "w");
  if (out == nullptr) fail(__FILE__, __LINE__, "fopen", "/dev/null");
  return out;
}

void fail(const char* file, int line, const char* condition, const std::string& detail) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n  %s\n", file, line, condition, detail.c_str());
  std::abort();
}

std::uint32_t takeWord(const std::uint8_t*& data, std::size_t& size) {
  std::uint32_t value = 0;
  // Bytes 01 02 alone give 0x0201: a short input leaves the high bytes zero.
  for (unsigned i = 0; i < 4 && size > 0; ++i, ++data, --size) value |= std::uint32_t{*data} << (8 * i);
  return value;
}

}  // namespace tarvick::fuzz
