/*
 * Checks wildcard matching, the case-folded order of names and the lower-case copy. All of them
 * fold ASCII letters only, but matching folds to lower case and ordering to upper case, which
 * matters for characters lying between the two ranges. The tables hold string views, so a NUL can
 * be part of a pattern or a name.
 */
#include "board/name_match.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "support/printable.h"

namespace tarvick {
namespace {

using namespace std::string_view_literals;

using testing::printable;

TEST(NameMatch, WildcardMatch) {
  struct Case {
    std::string_view pattern;
    std::string_view name;
    bool matches;
  };
  // For "*ab" on "aab" the star first takes nothing and "b" fails on the second "a"; the star then
  // takes one character and the rest matches. "@" and "`", like "_" and 0x7F, differ only in the
  // bit that separates upper from lower case, so folding by that bit alone would wrongly match
  // them.
  const Case cases[] = {
      {"", "", true},
      {"", "A", false},
      {"*", "", true},
      {"**", "A", true},
      {"?", "", false},
      {"?", "A", true},
      {"?", "AB", false},
      {"ABC", "abc", true},
      {"abc", "ABD", false},
      {"*.ZIP", "demo.zip", true},
      {"*.ZIP", "demo.zip.bak", false},
      {"*.ZIP", ".ZIP", true},
      {"DEMO?.ZIP", "demo1.zip", true},
      {"DEMO?.ZIP", "demo.zip", false},
      {"DEMO?.ZIP", "demo12.zip", false},
      {"*ab", "aab", true},
      {"a*b?d", "axbbcd", true},
      {"a*b*c", "abxbyc", true},
      {"a*b*c", "abxbyd", false},
      {"*a", "ba", true},
      {"a*", "b", false},
      {"[A]", "[a]", true},
      {"@", "`", false},
      {"_", "\x7F", false},
      {"\xC4", "\xC4", true},
      {"\xC4", "\xE4", false},
      {"?", "\xFF", true},
      {"A\0B"sv, "a\0b"sv, true},
      {"A\0B"sv, "a\0c"sv, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(printable(c.pattern) + " ~ " + printable(c.name));
    EXPECT_EQ(wildcardMatch(c.pattern, c.name), c.matches);
  }
}

TEST(NameMatch, WildcardMatchWithManyStarsOnLongNames) {
  // Backtracking into every star would take longer than the test may run.
  std::string name(20000, 'a');
  // Only the last star reached gives way on a mismatch, so the missing "b" costs one pass over the
  // name and not a retry of each star.
  EXPECT_FALSE(wildcardMatch("a*a*a*a*a*b", name));
  EXPECT_TRUE(wildcardMatch("a*a*a*a*a*", name));
  name.push_back('b');
  EXPECT_TRUE(wildcardMatch("a*a*a*a*a*b", name));
  EXPECT_FALSE(wildcardMatch("a*a*a*a*a*bb", name));
  // A run of stars is passed without using up a character of the name.
  EXPECT_TRUE(wildcardMatch(std::string(5000, '*') + "b", name));
  EXPECT_FALSE(wildcardMatch(std::string(5000, '*') + "c", name));
}

TEST(NameMatch, FoldedOrderFoldsToUpperCaseOnly) {
  struct Case {
    std::string_view a;
    std::string_view b;
    int order;  // the sign of compareFolded(a, b)
  };
  // "_" is 0x5F, above "A" (0x41) and below "a" (0x61). Folding to lower case would therefore turn
  // the first two rows round.
  const Case cases[] = {
      {"AB.TXT", "_A.TXT", -1},  // "_" lies between the upper and the lower case letters
      {"ab.txt", "_A.TXT", -1},
      {"foo.zip", "FOO.ZIP", 0},
      {"A", "AB", -1},
      {"", "", 0},
      {"\x01", "A", -1},
      {"\xC4", "\xE4", -1},  // bytes from 0x80 up are not folded
      {"Z", "\xC4", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(printable(c.a) + " ~ " + printable(c.b));
    int order = compareFolded(c.a, c.b);
    // Only the sign is compared, and the swapped call must give the opposite one, as sorting
    // requires.
    EXPECT_EQ((order > 0) - (order < 0), c.order);
    int reverse = compareFolded(c.b, c.a);
    EXPECT_EQ((reverse > 0) - (reverse < 0), -c.order);
  }
}

TEST(NameMatch, LowerCopyLowersAsciiLettersOnly) {
  EXPECT_EQ(asciiLowerCopy("DEMO1.Zip"), "demo1.zip");
  // These are the neighbours of both letter ranges, where a bound off by one would show.
  EXPECT_EQ(asciiLowerCopy("@[_`{\xC4"), "@[_`{\xC4");
  EXPECT_EQ(asciiLowerCopy("A\0B"sv), "a\0b"sv);
}

}  // namespace
}  // namespace tarvick
