/*
 * Checks the size texts and the download links against tables of expected strings. Both tests loop
 * over their rows with EXPECT, so a failing row does not stop the later ones and its message has
 * to identify it. The percent encoder has no test of its own here and is covered through the
 * links.
 */
#include "text/web_text.h"

#include <gtest/gtest.h>

namespace tarvick::fsys_tool {
namespace {

// The step to the next unit lies at 1023.95 * 1024 = 1048524.8 bytes, so 1048524 and 1048525 stand
// on either side of it. INT64_MAX becomes 2^63 as a double, which is exactly 8 EiB.
TEST(WebText, SizesReadAsAPersonReadsThem) {
  struct Case {
    std::optional<std::int64_t> bytes;
    const char* human;
    const char* exact;
  } cases[] = {
      {0, "0 B", "0 bytes"},
      {1, "1 B", "1 byte"},
      {1023, "1023 B", "1023 bytes"},
      {1024, "1.0 KiB", "1024 bytes"},
      {2048, "2.0 KiB", "2048 bytes"},
      {1500, "1.5 KiB", "1500 bytes"},
      // Rounded to one decimal, these would read 1024.0 of the smaller unit.
      {1048524, "1023.9 KiB", "1048524 bytes"},
      {1048525, "1.0 MiB", "1048525 bytes"},
      {1468006, "1.4 MiB", "1468006 bytes"},
      {5LL * 1024 * 1024 * 1024, "5.0 GiB", "5368709120 bytes"},
      {INT64_MAX, "8.0 EiB", "9223372036854775807 bytes"},
      {std::nullopt, "", ""},
  };
  for (const Case& c : cases) {
    // The rows have no label, so each check prints the other column to show which one failed.
    EXPECT_EQ(humanSize(c.bytes), c.human) << c.exact;
    EXPECT_EQ(exactSize(c.bytes), c.exact) << c.human;
  }
}

// The "50%" row shows that a percent sign is itself encoded, to "50%25", so a path that was
// already encoded would be encoded twice. In the NoPath row the slash that ends the base is
// reused, not doubled.
TEST(WebText, LinksAreSegmentsOfEncodedBytes) {
  struct Case {
    const char* label;
    const char* base;
    std::string path;
    std::string name;
    const char* link;
  } cases[] = {
      {"Plain", "https://bbs.example/files", "FILES\\UTIL", "PKZ204G.EXE",
       "https://bbs.example/files/FILES/UTIL/PKZ204G.EXE"},
      {"BaseWithSlash", "https://bbs.example/", "FILES/GAMES", "chess.zip", "https://bbs.example/FILES/GAMES/chess.zip"},
      {"DriveAndRoot", "http://h", "C:\\BBS\\FILES\\", "A.ZIP", "http://h/BBS/FILES/A.ZIP"},
      {"DotAndEmptySegments", "http://h", ".\\FILES\\\\ODD\\.", "A.ZIP", "http://h/FILES/ODD/A.ZIP"},
      {"Reserved", "http://h", "My Files\\50%", "A&B'Q #1?.ZIP", "http://h/My%20Files/50%25/A%26B%27Q%20%231%3F.ZIP"},
      {"SlashInName", "http://h", "F", "a/b", "http://h/F/a%2Fb"},
      {"Cp437BytesAsStored", "http://h", "F", "\xC9\xCD\xBB.ZIP", "http://h/F/%C9%CD%BB.ZIP"},
      {"Utf8BytesAsStored", "http://h", "F", "caf\xC3\xA9", "http://h/F/caf%C3%A9"},
      {"Unreserved", "http://h", "a-b_c~d", "x.y", "http://h/a-b_c~d/x.y"},
      {"NoPath", "http://h/", "", "A.ZIP", "http://h/A.ZIP"},
  };
  for (const Case& c : cases) EXPECT_EQ(downloadLink(c.base, c.path, c.name), c.link) << c.label;
}

}  // namespace
}  // namespace tarvick::fsys_tool
