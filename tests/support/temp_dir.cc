/*
 * Makes a uniquely named directory under the system's temporary one, fills it with entries for a
 * test and deletes it on destruction. The methods that make entries resolve names against that one
 * stored path and throw on failure, so a test does not go on with a missing fixture. Reading a
 * missing file gives an empty string instead.
 */
#include "support/temp_dir.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tarvick::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tarvick-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the six X's in place, so it needs a writable,
  // NUL-terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!::mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buffer.data();
}

namespace {

// Reads errno, so no call that may change it can come between the system call and this check.
void check(bool done, const char* what, const std::string& where) {
  if (!done) throw std::runtime_error(std::string(what) + " " + where + ": " + std::strerror(errno));
}

}  // namespace

// The error_code overloads keep the destructor from throwing. The top directory gets its
// permissions back first, because its entries cannot be removed without write and search
// permission on it.
TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::write(const std::string& relative, const std::string& bytes) const {
  std::filesystem::path target = path_ / relative;
  std::filesystem::create_directories(target.parent_path());
  std::ofstream file(target, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) throw std::runtime_error("cannot write " + target.string());
  return target;
}

std::string TempDir::at(std::string_view name) const { return str() + "/" + std::string(name); }

void TempDir::file(std::string_view name, std::size_t size) const {
  write(std::string(name), std::string(size, 'x'));
}

std::string TempDir::read(std::string_view name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::vector<std::string> TempDir::names(std::string_view below) const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_ / below))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void TempDir::directory(std::string_view name) const {
  std::string where = at(name);
  check(::mkdir(where.c_str(), 0755) == 0, "mkdir", where);
}

// The target is stored as given and need not exist; a relative one resolves from the link's own
// directory.
void TempDir::symlink(std::string_view name, std::string_view target) const {
  std::string where = at(name);
  check(::symlink(std::string(target).c_str(), where.c_str()) == 0, "symlink", where);
}

void TempDir::fifo(std::string_view name) const {
  std::string where = at(name);
  check(::mkfifo(where.c_str(), 0644) == 0, "mkfifo", where);
}

void TempDir::socket(std::string_view name) const {
  std::string where = at(name);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path must leave room for its NUL: with Linux's 108-byte sun_path, 107 characters fit and
  // 108 are refused.
  if (where.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long: " + where);
  std::memcpy(address.sun_path, where.c_str(), where.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  check(fd >= 0, "socket", where);
  int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  // close may change errno, so bind's value is kept for the message. The socket's entry stays in
  // the directory after the descriptor is closed.
  int error = errno;
  ::close(fd);
  errno = error;
  check(bound == 0, "bind", where);
}

}  // namespace tarvick::testing
