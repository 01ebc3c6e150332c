// A scratch directory for one test, removed with everything in it.
#pragma once

#include <filesystem>
#include <string>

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

 private:
  std::filesystem::path path_;
};

}  // namespace tarvick::testing
