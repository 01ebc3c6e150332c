// The systems a board takes file echoes from: their FTN addresses and the
// password agreed with each, from the passwords file (`ADDRESS PASSWORD` a
// line, `#` beginning a comment), and the CRC-32 a TIC's file is checked by.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvick::fsys_tool {

// zone:net/node[.point][@domain], the point 0 when none is written.
struct FtnAddress {
  std::uint32_t zone = 0, net = 0, node = 0, point = 0;
  std::string domain;  // in ASCII lower case; empty when none is written
};

std::optional<FtnAddress> parseFtnAddress(std::string_view text);

// The same system: the numbers equal, and the domains where both name one
// (a TIC's From often leaves out the domain that a link's line gives).
bool sameSystem(const FtnAddress& a, const FtnAddress& b);

class EchoLinks {
 public:
  // Reads the passwords file; false with `error` naming the file and the
  // line that is not `ADDRESS PASSWORD`.
  bool read(const std::string& path, std::string& error);
  // The password of the system at `address`; none when it is no link.
  std::optional<std::string> passwordOf(const FtnAddress& address) const;

 private:
  struct Link {
    FtnAddress address;
    std::string password;
  };
  std::vector<Link> links_;
};

// The zip/zlib CRC-32 of the file at `path` and its size, read once in large
// blocks; false with `error` when it cannot be read. The one place a file's
// CRC-32 is computed, for every command that stores or checks one.
bool fileCrc32(const std::string& path, std::uint32_t& crc, std::uint64_t& size, std::string& error);

}  // namespace tarvick::fsys_tool
