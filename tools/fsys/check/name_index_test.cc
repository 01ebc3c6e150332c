// The index that check keeps its names in: exact bytes, the first number of
// a name kept, and every name still found after the table has grown many
// times over.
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
