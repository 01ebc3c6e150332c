// A scratch directory for one test, removed with everything in it (even
// when the test took its permissions away).
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tarvick::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  // Writes `bytes` exactly as given to a file below the directory, making
  // the directories on the way; returns its full path.
  std::filesystem::path write(const std::string& relative, const std::string& bytes) const;

  // The full path of `name` below the directory.
  std::string at(std::string_view name) const;
  // The bytes of the file `name` below the directory (empty when there is none).
  std::string read(std::string_view name) const;
  // The names in the directory `below` it (its top by default), hidden
  // ones too, in byte order.
  std::vector<std::string> names(std::string_view below = "") const;
  // Entries of every kind a download directory may hold; each throws when
  // it cannot be made. A regular file of `size` bytes: the size tells a
  // test which file a search found.
  void file(std::string_view name, std::size_t size) const;
  void directory(std::string_view name) const;
  void symlink(std::string_view name, std::string_view target) const;
  void fifo(std::string_view name) const;
  void socket(std::string_view name) const;

 private:
  std::filesystem::path path_;
};

}  // namespace tarvick::testing
