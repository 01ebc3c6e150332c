// Whole reads and writes of a descriptor: the calls a short transfer or a
// signal interrupts are repeated until every byte is through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvick::fsys_tool {

// False, with errno set (EIO for a write that wrote nothing), when not all
// bytes could be written or read.
bool writeAll(int fd, std::string_view bytes);
bool readAt(int fd, void* into, std::size_t length, std::uint64_t offset);
bool writeAt(int fd, const void* from, std::size_t length, std::uint64_t offset);
// A new file in `directory` that has no name, open for reading and
// writing, which vanishes when it is closed, whatever way the process
// ends; -1 with errno set when none can be made.
int unnamedFile(const std::string& directory);
// The whole of the regular file `path` (through a link). A FIFO, device or
// directory of that name is no file to read: it would block or fail with
// a reason that names something else. False with `error` said for people
// ("PATH is not a regular file", "cannot read PATH: reason").
bool readRegularFile(const std::string& path, std::string& bytes, std::string& error);

}  // namespace tarvick::fsys_tool
