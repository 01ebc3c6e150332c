// Archives written with libarchive for the tests of code that reads them,
// so that no test depends on archives made elsewhere.
#pragma once

#include <string>
#include <vector>

namespace tarvick::testing {

struct ArchiveMember {
  std::string name;
  std::string data;
  bool directory = false;
};

struct ArchiveKind {
  std::string format;   // a libarchive format name: "zip", "7zip", "ustar", "cpio", ...
  std::string filter;   // a libarchive filter name ("gzip", "xz", ...), or empty
  std::string options;  // libarchive write options, e.g. "zip:compression=store"
  std::string passphrase;  // for encrypted ZIPs, with "zip:encryption=traditional"
};

// The archive's bytes; throws std::runtime_error with libarchive's message
// when libarchive cannot write it.
std::string makeArchive(const ArchiveKind& kind, const std::vector<ArchiveMember>& members);

}  // namespace tarvick::testing
