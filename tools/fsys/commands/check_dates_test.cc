// fsys check and the files' dates: an area whose files were born within
// minutes of each other but last written years apart was copied, and
// FDATESOURCE MODIFIED would date its records by the files' own times.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <ctime>
#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include "fsys_tool_test_support.h"

namespace tarvick::fsys_tool {
namespace {

using nlohmann::json;
using testing::runTool;

// Builds a one-area board for each case, gives its files the case's write times, and asks check in
// JSON and in text whether the area looks copied. The files are created during the test, so their
// birth times lie close together while their write times lie as far apart as the case says. The
// case's last field picks the branch of assertions: either the copiedTimes object and the
// FDATESOURCE MODIFIED advice both appear, or neither does. Exit code 0 is expected either way.
struct Case {
  const char* name;
  std::vector<std::time_t> written;  // one listed file each
  const char* parameters;            // after the columns
  bool copied;
};

// Failures and ctest -N name the case, not its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::string caseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

class CheckDates : public ::testing::TestWithParam<Case> {};

// 1995-06-15, 2002-01-01 and 2010-01-01 in UTC. The 1995 time lies in midyear, so the year printed
// for it is 1995 in whatever time zone the test runs.
constexpr std::time_t k1995 = 803211630;
constexpr std::time_t k2002 = 1009843200;
constexpr std::time_t k2010 = 1262304000;

TEST_P(CheckDates, ReportsACopiedAreaOnlyWhenItsDatesAreTheCopys) {
  const Case& c = GetParam();
  tarvick::testing::TempDir dir;
  dir.write("tarvick.prm", std::string("FILENAMESTART 1\nFILENAMELEN 12\nFDESCSTART 14\n") + c.parameters);
  dir.write("File_Areas", "AREABEGIN\nNAME Copied\nDLPATH A\nAREAEND\n");
  std::string listing;
  for (std::size_t i = 0; i < c.written.size(); ++i) {
    std::string name = "F" + std::to_string(i) + ".ZIP";
    // Padding to 13 characters puts the description in column 14, where FDESCSTART looks for it:
    // F0.ZIP has 6 characters and gets 7 spaces.
    listing += name + std::string(13 - name.size(), ' ') + "a file\r\n";
    dir.write("A/" + name, "x");
    // Access and write time are set after the content, since writing would move the write time to
    // now. utimensat cannot set the birth time, which stays at the file's creation.
    const timespec times[2] = {{c.written[i], 0}, {c.written[i], 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, dir.at("A/" + name).c_str(), times, 0), 0);
  }
  dir.write("A/FILES.BBS", listing);
  struct statx info {};
  ASSERT_EQ(::statx(AT_FDCWD, dir.at("A/F0.ZIP").c_str(), 0, STATX_BTIME, &info), 0);
  // statx succeeds even where no birth time is kept and tells so in the mask alone; without one no
  // area could be recognized as copied.
  if ((info.stx_mask & STATX_BTIME) == 0) GTEST_SKIP() << "this file system keeps no birth times";

  auto run = runTool({"check", "--format", "json", "-d", dir.str()});
  EXPECT_EQ(run.exitCode, 0) << "information only: " << run.out;
  json area = json::parse(run.out)["areas"][0];
  auto text = runTool({"check", "-d", dir.str()});
  const bool said = text.out.find("FDATESOURCE MODIFIED") != std::string::npos;
  if (!c.copied) {
    EXPECT_TRUE(area["copiedTimes"].is_null()) << area.dump();
    EXPECT_FALSE(said) << text.out;
    return;
  }
  ASSERT_TRUE(area["copiedTimes"].is_object()) << area.dump();
  EXPECT_EQ(area["copiedTimes"]["files"], c.written.size());
  // These are the extremes and not the listing's order: CopiedBoard lists its 2002 file first, yet
  // firstWrite is the 1995 one.
  EXPECT_EQ(area["copiedTimes"]["firstWrite"], k1995);
  EXPECT_EQ(area["copiedTimes"]["lastWrite"], k2010);
  EXPECT_LE(area["copiedTimes"]["lastBirth"].get<std::int64_t>() - area["copiedTimes"]["firstBirth"].get<std::int64_t>(),
            60);
  EXPECT_TRUE(said) << text.out;
  EXPECT_NE(text.out.find(" last written 1995-"), std::string::npos) << text.out;
}

INSTANTIATE_TEST_SUITE_P(
    Areas, CheckDates,
    ::testing::Values(
        Case{"CopiedBoard", {k2002, k1995, k2010, k2002}, "", true},
        Case{"CopiedBoardCreatedSaidOutright", {k1995, k2010, k2002}, "FDATESOURCE CREATED\n", true},
        Case{"DatedByTheLastWriteAlready", {k1995, k2010, k2002}, "FDATESOURCE MODIFIED\n", false},
        Case{"WrittenWithinAYear", {k2010, k2010 + 86400 * 200, k2010 + 86400 * 364}, "", false},
        Case{"TwoFilesAreTooFewToTell", {k1995, k2010}, "", false}),
    caseName);

}  // namespace
}  // namespace tarvick::fsys_tool
