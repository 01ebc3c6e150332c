// The links' addresses and passwords, and the CRC-32 of a file.
#include "echo/echo_links.h"

#include <gtest/gtest.h>

#include "fsys_tool_test_support.h"

namespace tarvick::fsys_tool {
namespace {

// Each row gives a text, whether it must parse, and the parts expected. The zeros and empty
// domains in the invalid rows are fillers that are not compared, because the loop goes on to the
// next row once an address is found to be absent.
TEST(EchoLinks, Addresses) {
  struct Case {
    const char* text;
    bool valid;
    std::uint32_t zone, net, node, point;
    const char* domain;
  };
  const Case cases[] = {
      {"2:5020/1", true, 2, 5020, 1, 0, ""},
      {"1:261/38.1", true, 1, 261, 38, 1, ""},
      {"21:1/100@FsxNet", true, 21, 1, 100, 0, "fsxnet"},
      {"1:261/38.0@fidonet", true, 1, 261, 38, 0, "fidonet"},
      {"2:5020", false, 0, 0, 0, 0, ""},
      {"5020/1", false, 0, 0, 0, 0, ""},
      {"2:5020/1.", false, 0, 0, 0, 0, ""},
      {"2:5020/x", false, 0, 0, 0, 0, ""},
      {"2:5020/1@", false, 0, 0, 0, 0, ""},
      {"2:-1/1", false, 0, 0, 0, 0, ""},
      {"", false, 0, 0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    std::optional<FtnAddress> address = parseFtnAddress(c.text);
    // Stops the whole test at the first row whose validity is wrong, so the accesses below only
    // meet an address that was meant to parse.
    ASSERT_EQ(address.has_value(), c.valid) << c.text;
    if (!address) continue;
    EXPECT_EQ(address->zone, c.zone) << c.text;
    EXPECT_EQ(address->net, c.net) << c.text;
    EXPECT_EQ(address->node, c.node) << c.text;
    EXPECT_EQ(address->point, c.point) << c.text;
    EXPECT_EQ(address->domain, c.domain) << c.text;
  }
}

// The file mixes CR LF ends, a comment line, an empty line, several blanks between the words and a
// comment after a password. The lookups then show how domains and points are matched.
TEST(EchoLinks, PasswordsFile) {
  tarvick::testing::TempDir dir;
  const std::string path = dir.write("passwords",
                                     "# links that send file echoes\r\n"
                                     "2:5020/1      SeCrEt\r\n"
                                     "\r\n"
                                     "21:1/100@fsxnet pics   # the fsxNet hub\r\n"
                                     "1:261/38.1 point\r\n")
                               .string();
  EchoLinks links;
  std::string error;
  ASSERT_TRUE(links.read(path, error)) << error;
  // Dereferences the parse result unchecked, so only well-formed addresses may be passed to this
  // helper.
  auto password = [&](const char* address) { return links.passwordOf(*parseFtnAddress(address)); };
  EXPECT_EQ(password("2:5020/1"), "SeCrEt");
  EXPECT_EQ(password("2:5020/1.0"), "SeCrEt");
  EXPECT_EQ(password("2:5020/1@fidonet"), "SeCrEt");  // the line names no domain
  EXPECT_EQ(password("21:1/100"), "pics");            // the TIC names none
  EXPECT_EQ(password("21:1/100@FSXNET"), "pics");
  // Both sides name a domain here and they differ, so equal numbers are not enough.
  EXPECT_EQ(password("21:1/100@other"), std::nullopt);
  EXPECT_EQ(password("1:261/38"), std::nullopt);  // the point is another system
  EXPECT_EQ(password("1:261/38.1"), "point");
  EXPECT_EQ(password("2:5020/2"), std::nullopt);

  // A missing password, one word too many and an address without its zone. The second case puts
  // the fault after a comment, so comment lines must count in the reported line number.
  const std::pair<const char*, const char*> bad[] = {
      {"2:5020/1\n", "line 1"},
      {"# fine\n2:5020/1 two words\n", "line 2"},
      {"5020/1 pw\n", "line 1"},
  };
  for (const auto& [bytes, where] : bad) {
    EchoLinks refused;
    EXPECT_FALSE(refused.read(dir.write("bad", bytes).string(), error)) << bytes;
    EXPECT_NE(error.find(where), std::string::npos) << error;
  }
  EXPECT_FALSE(links.read((dir.path() / "missing").string(), error));
  EXPECT_NE(error.find("cannot read the passwords file"), std::string::npos) << error;
}

// Inputs of 9, 0, 1048583 and 3145732 bytes.
TEST(EchoLinks, Crc32OfAFile) {
  tarvick::testing::TempDir dir;
  // The check value of CRC-32, nothing, and files longer than one read
  // (their sums as Python's zlib gives them).
  const std::pair<std::string, std::uint32_t> cases[] = {
      {"123456789", 0xCBF43926u},
      {"", 0u},
      {std::string((1 << 20) + 7, 'a'), 0x50ADA7D6u},
      {std::string(3 << 20, 'q') + "tail", 0x9CAE9416u},
  };
  for (const auto& [bytes, expected] : cases) {
    // Starts at 1, not 0, so that the empty file passes only if the function really stores its sum
    // of 0.
    std::uint32_t crc = 1;
    std::uint64_t size = 0;
    std::string error;
    ASSERT_TRUE(fileCrc32(dir.write("f", bytes).string(), crc, size, error)) << error;
    EXPECT_EQ(size, bytes.size());
    EXPECT_EQ(crc, expected) << bytes.size();
  }
  std::uint32_t crc = 0;
  std::uint64_t size = 0;
  std::string error;
  EXPECT_FALSE(fileCrc32((dir.path() / "none").string(), crc, size, error));
  // The whole message is compared: the system's text alone, without the path.
  EXPECT_EQ(error, "No such file or directory");
}

}  // namespace
}  // namespace tarvick::fsys_tool
