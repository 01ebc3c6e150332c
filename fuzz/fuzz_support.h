// What the fuzz harnesses share: a scratch directory that lives as long as
// the process, writing an input to a file there, and a check that stops the
// run with a message, so that a broken promise counts as a finding just
// like a crash does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace tarvick::fuzz {

// A fresh directory, on tmpfs when /dev/shm exists (the harnesses write a
// file per input), removed with its contents when the process ends.
const std::string& scratchDirectory();

// Writes `bytes` to `path`, replacing what was there.
void writeFile(const std::string& path, std::string_view bytes);

// Where the programs' progress messages go during a fuzz run.
std::FILE* discardedOutput();

[[noreturn]] void fail(const char* file, int line, const char* condition, const std::string& detail);

// Splits the first bytes off an input as a little-endian number.
std::uint32_t takeWord(const std::uint8_t*& data, std::size_t& size);

}  // namespace tarvick::fuzz

#define FUZZ_CHECK(condition, detail)                                          \
  do {                                                                         \
    if (!(condition)) ::tarvick::fuzz::fail(__FILE__, __LINE__, #condition, (detail)); \
  } while (false)
