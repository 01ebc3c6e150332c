// Aligned rows fitted to a width: which columns give way, and the mark a
// cut cell ends in.
#include "text/table.h"

#include <gtest/gtest.h>

#include <sstream>

#include "text/display_text.h"

namespace tarvick::fsys_tool {
namespace {

std::string render(std::size_t columns, const std::vector<std::vector<std::string>>& rows) {
  Table table({{"N", true}, {"NAME", false}, {"TEXT", false, true}, {"PATH", false, true}}, true);
  for (const auto& r : rows) table.measure(r);
  table.fitTo(columns);
  std::ostringstream out;
  table.writeHeading(out);
  for (const auto& r : rows) table.write(out, r);
  return out.str();
}

const std::vector<std::vector<std::string>> kRows = {
    {"1", "A.ZIP", "A description that is long", "/srv/files/a"},
    {"22", "BÉ.ZIP", "Short", "/srv/b"},
};

TEST(Table, WideEnoughNothingIsCut) {
  EXPECT_EQ(render(0, kRows), render(200, kRows));
  EXPECT_EQ(render(0, kRows),
            " N  NAME    TEXT                        PATH\n"
            " 1  A.ZIP   A description that is long  /srv/files/a\n"
            "22  BÉ.ZIP  Short                       /srv/b\n");
}

TEST(Table, TheWidestShrinkingColumnGivesWayWithAMark) {
  std::string out = render(40, kRows);
  EXPECT_EQ(out,
            " N  NAME    TEXT            PATH\n"
            " 1  A.ZIP   A description…  /srv/files/a\n"
            "22  BÉ.ZIP  Short           /srv/b\n");
  std::istringstream lines(render(30, kRows));
  std::string line;
  while (std::getline(lines, line)) EXPECT_LE(characterCount(line), 30u) << line;
}

TEST(Table, ColumnsThatDoNotShrinkStayWhole) {
  // Narrower than the fixed columns and the headings allow: the cells that
  // can shrink are cut to their headings' width, the rest stay whole.
  std::string out = render(10, kRows);
  EXPECT_NE(out.find("A.ZIP"), std::string::npos);
  EXPECT_NE(out.find("BÉ.ZIP"), std::string::npos);
  EXPECT_NE(out.find(" 1  A.ZIP   A d…  /sr…\n"), std::string::npos) << out;
}

TEST(Table, TabSeparatedRowsAreNeverCut) {
  Table table({{"TEXT", false, true}}, false);
  table.fitTo(3);
  std::ostringstream out;
  table.write(out, {"a long text"});
  EXPECT_EQ(out.str(), "a long text\n");
}

}  // namespace
}  // namespace tarvick::fsys_tool
