/*
 * Keeps a list of network addresses with a password for each, read from a text file, and computes
 * the CRC-32 and size of a file in one pass. Reading the list parses each address into numbers and
 * a lowercased domain; a lookup then walks the list in file order, so it finds something only
 * after a read has filled it. Failures to read come back as false with a message.
 */
#include "echo/echo_links.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <memory>

#include "board/name_match.h"

namespace tarvick::fsys_tool {
namespace {

// A decimal number up to `stop` (or the end); `text` then holds the rest.
std::optional<std::uint32_t> numberUpTo(std::string_view& text, std::string_view stops) {
  const std::size_t end = std::min(text.find_first_of(stops), text.size());
  const std::string_view digits = text.substr(0, end);
  // Nine digits at most keep the value below 2^32, so the conversion cannot overflow and its
  // result needs no check.
  if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  std::uint32_t value = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // The stop character stays at the front of the rest, for the caller to test and remove.
  text.remove_prefix(end);
  return value;
}

}  // namespace

// "2:5/10.3@Net" gives zone 2, net 5, node 10, point 3 and domain "net". Without a point or
// domain, that field keeps its initial value.
std::optional<FtnAddress> parseFtnAddress(std::string_view text) {
  FtnAddress address;
  if (std::size_t at = text.find('@'); at != std::string_view::npos) {
    address.domain = asciiLowerCopy(text.substr(at + 1));
    // The split is at the first '@', so a second one ends up in the domain and is refused here.
    if (address.domain.empty() || address.domain.find_first_of(" \t@:/.") != std::string::npos) return std::nullopt;
    text = text.substr(0, at);
  }
  std::optional<std::uint32_t> zone = numberUpTo(text, ":");
  if (!zone || text.empty() || text.front() != ':') return std::nullopt;
  text.remove_prefix(1);
  std::optional<std::uint32_t> net = numberUpTo(text, "/");
  if (!net || text.empty() || text.front() != '/') return std::nullopt;
  text.remove_prefix(1);
  std::optional<std::uint32_t> node = numberUpTo(text, ".");
  if (!node) return std::nullopt;
  if (!text.empty()) {
    text.remove_prefix(1);  // the point's '.'
    std::optional<std::uint32_t> point = numberUpTo(text, "");
    if (!point || !text.empty()) return std::nullopt;
    address.point = *point;
  }
  address.zone = *zone;
  address.net = *net;
  address.node = *node;
  return address;
}

// A missing domain matches any domain. The relation is therefore not transitive: 1:2/3 matches
// both 1:2/3@a and 1:2/3@b, which do not match each other, so it cannot serve as a key or sort
// order.
bool sameSystem(const FtnAddress& a, const FtnAddress& b) {
  return a.zone == b.zone && a.net == b.net && a.node == b.node && a.point == b.point &&
         (a.domain.empty() || b.domain.empty() || a.domain == b.domain);
}

bool EchoLinks::read(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read the passwords file " + path + ": " + std::strerror(errno);
    return false;
  }
  // The old list is dropped only once the file is open. A bad line further on leaves the entries
  // before it in place.
  links_.clear();
  std::string line;
  std::size_t number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A '#' starts a comment anywhere in the line, so a password cannot contain one.
    if (std::size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::string_view rest = line;
    auto word = [&rest]() {
      const std::size_t begin = rest.find_first_not_of(" \t");
      if (begin == std::string_view::npos) return rest = {}, std::string_view();
      rest.remove_prefix(begin);
      std::string_view w = rest.substr(0, rest.find_first_of(" \t"));
      rest.remove_prefix(w.size());
      return w;
    };
    const std::string_view addressText = word();
    if (addressText.empty()) continue;
    const std::string_view password = word();
    std::optional<FtnAddress> address = parseFtnAddress(addressText);
    if (!address || password.empty() || !word().empty()) {
      // The message gives the line's number but not its text, which may hold a password.
      error = path + " line " + std::to_string(number) +
              ": not \"ADDRESS PASSWORD\" (an address as zone:net/node[.point][@domain], one word of password)";
      return false;
    }
    links_.push_back({*address, std::string(password)});
  }
  // The loop ends at the end of the file and on a read error alike; only bad() tells them apart.
  if (in.bad()) {
    error = "cannot read the passwords file " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

// The first match wins: a line for 1:2/3 above one for 1:2/3@net also answers for the latter.
std::optional<std::string> EchoLinks::passwordOf(const FtnAddress& address) const {
  for (const Link& link : links_)
    if (sameSystem(link.address, address)) return link.password;
  return std::nullopt;
}

bool fileCrc32(const std::string& path, std::uint32_t& crc, std::uint64_t& size, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  constexpr std::size_t kBlock = 1 << 20;
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[kBlock]);
  // This is zlib's starting value; an empty file ends with CRC 0 and size 0.
  uLong sum = ::crc32(0L, Z_NULL, 0);
  size = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buffer.get(), kBlock);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // The error is taken before close, which may overwrite errno.
      error = std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    sum = ::crc32(sum, buffer.get(), static_cast<uInt>(n));
    size += static_cast<std::uint64_t>(n);
  }
  ::close(fd);
  crc = static_cast<std::uint32_t>(sum);
  return true;
}

}  // namespace tarvick::fsys_tool
