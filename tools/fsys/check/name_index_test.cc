// The index that check keeps its names in: exact bytes, the first number of
// a name kept, every spelling of a name in any case, and every name still
// found after the table has grown many times over.
#include "check/name_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvick::fsys_tool {
namespace {

TEST(NameIndex, FindsNamesByTheirExactBytesAndKeepsTheFirstNumber) {
  std::vector<std::string> names{"FOO.ZIP", "foo.zip", "", "FOO.ZI", std::string("A\0B", 3)};
  NameIndex index([&names](std::uint32_t i) { return std::string_view(names[i]); });
  EXPECT_FALSE(index.find("FOO.ZIP")) << "an empty index finds nothing";
  for (std::uint32_t i = 0; i < names.size(); ++i) EXPECT_EQ(index.add(names[i], i), i) << names[i];
  // The same name again keeps the number it was added with first.
  names.emplace_back("FOO.ZIP");
  EXPECT_EQ(index.add(names.back(), 5), 0u);
  EXPECT_EQ(index.size(), 5u);
  EXPECT_EQ(index.find("foo.zip"), 1u) << "case counts";
  EXPECT_EQ(index.find(""), 2u);
  EXPECT_EQ(index.find(std::string("A\0B", 3)), 4u) << "a NUL is a byte like any other";
  EXPECT_FALSE(index.find("FOO.Z"));
  EXPECT_FALSE(index.find("FOO.ZIP "));
  EXPECT_FALSE(index.find(std::string_view("A", 1)));
}

// Every spelling of a name is found in any case, the first added of them;
// letters beyond ASCII are not folded.
TEST(NameIndex, FindsTheFirstSpellingInAnyCase) {
  std::vector<std::string> names{"disked.zip", "OTHER.ZIP", "DISKED.ZIP", "Disked.Zip", "\xC4" "B.ZIP"};
  for (int i = 0; i < 3000; ++i) names.push_back("F" + std::to_string(i) + ".ZIP");
  NameIndex index([&names](std::uint32_t i) { return std::string_view(names[i]); });
  EXPECT_FALSE(index.findAnyCase("disked.zip"));
  for (auto i = static_cast<std::uint32_t>(names.size()); i-- > 0;) ASSERT_EQ(index.add(names[i], i), i);
  EXPECT_EQ(index.find("DISKED.ZIP"), 2u) << "the exact bytes still";
  EXPECT_EQ(index.findAnyCase("DISKED.ZIP"), 0u);
  EXPECT_EQ(index.findAnyCase("dIsKeD.zIp"), 0u);
  EXPECT_EQ(index.findAnyCase("other.zip"), 1u);
  EXPECT_EQ(index.findAnyCase("f2999.zip"), 2999u + 5u);
  EXPECT_FALSE(index.findAnyCase("DISKED.ZI"));
  EXPECT_FALSE(index.findAnyCase("DISKED_ZIP")) << "'_' is no letter";
  EXPECT_EQ(index.findAnyCase("\xC4" "b.zip"), 4u);
  EXPECT_FALSE(index.findAnyCase("\xE4" "B.ZIP")) << "\xC4 and \xE4 are letters of a code page, not ASCII";
}

TEST(NameIndex, FindsEveryNameAfterGrowing) {
  std::vector<std::string> names;
  for (int i = 0; i < 100000; ++i) names.push_back("F" + std::to_string(i) + ".ZIP");
  NameIndex index([&names](std::uint32_t i) { return std::string_view(names[i]); });
  for (std::uint32_t i = 0; i < names.size(); ++i) ASSERT_EQ(index.add(names[i], i), i);
  for (std::uint32_t i = 0; i < names.size(); ++i) ASSERT_EQ(index.find(names[i]), i) << names[i];
  EXPECT_FALSE(index.find("F100000.ZIP"));
  EXPECT_FALSE(index.find("F1.ZIP2"));
}

}  // namespace
}  // namespace tarvick::fsys_tool
