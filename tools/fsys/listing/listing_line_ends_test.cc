/*
 * Checks how a listing's line ends are recognised from a file on disk and how CRs are added to a
 * text in memory.
 */
#include "listing/listing_line_ends.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace tarvick::fsys_tool {
namespace {

TEST(FirstLineEndsInCrLf, TheFirstLineDecides) {
  struct Case {
    const char* name;
    std::string bytes;
    bool crlf;
  } cases[] = {
      {"crlf", "A.ZIP [ 1] one\r\nB.ZIP [ 2] two\r\n\x1a", true},
      {"crlf-then-lf", "A.ZIP [ 1] one\r\nB.ZIP [ 2] two\n", true},
      {"lf", "A.ZIP [ 1] one\nB.ZIP [ 2] two\r\n", false},
      {"cr-inside-the-line", "A.ZIP\r [ 1] one\n", false},
      {"no-line-end", "A.ZIP [ 1] one\r", false},
      {"empty", "", false},
      {"blank-first-line", "\r\nA.ZIP\r\n", true},
      {"long-first-line", std::string(10000, 'x') + "\r\n", true},
  };
  tarvick::testing::TempDir dir;
  // Each case's name is also its file's name, so the names must differ and be valid as file names.
  for (const Case& c : cases)
    EXPECT_EQ(firstLineEndsInCrLf(dir.write(c.name, c.bytes).string()), c.crlf) << c.name;
  EXPECT_FALSE(firstLineEndsInCrLf((dir.path() / "missing").string()));
}

TEST(WithCrLf, PutsOneCrBeforeEachLf) {
  EXPECT_EQ(withCrLf("one\ntwo\n\nthree"), "one\r\ntwo\r\n\r\nthree");
  // The leading LF has no character before it to look at, and the CR LF at the end must not get a
  // second CR.
  EXPECT_EQ(withCrLf("\nalready\r\n"), "\r\nalready\r\n");
  EXPECT_EQ(withCrLf(""), "");
}

}  // namespace
}  // namespace tarvick::fsys_tool
