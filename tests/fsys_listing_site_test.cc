// fsys listing --format html --out DIR on a board imported by the real
// tarvick, killed at each call that writes, syncs or names a file: the
// directory holds the old site or the new one, whole, at every instant, and
// the run after the kill ends with the new one.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <sstream>
#include <fstream>
#include <map>
#include <regex>

#include "fsys_e2e_support.h"
#include "reliability_support.h"

namespace tarvick::testing {
namespace {

namespace fs = std::filesystem;

// The pages of a site with their bytes; the index's time of making, which
// differs from run to run, as MADE.
std::map<std::string, std::string> siteOf(const fs::path& site) {
  std::map<std::string, std::string> pages;
  for (const auto& entry : fs::directory_iterator(site))
    pages[entry.path().filename().string()] =
        std::regex_replace(readFile(entry.path()), std::regex(R"(Made \d{4}-\d\d-\d\d \d\d:\d\d)"), "MADE");
  return pages;
}

class ListingSiteKill : public FsysEndToEnd {
 protected:
  ProcessResult writeSite(const std::vector<std::pair<std::string, std::string>>& variables) {
    return runInBoard({FSYS_BINARY, "listing", "--format", "html", "--out", "site", "--page-size", "2"}, dir.path(),
                      variables);
  }
};

TEST_F(ListingSiteKill, TheSiteIsTheOldOrTheNewOneAtEveryKillPoint) {
  copyDemoBoard();
  import();
  ASSERT_EQ(writeSite({}).exitCode, 0);
  const std::map<std::string, std::string> oldSite = siteOf(dir.path() / "site");
  TempDir pristine;
  fs::copy(dir.path() / "site", pristine.path() / "site");
  // Counts that moved on, so that every area page changes; one area's
  // files gone, so that pages disappear.
  ASSERT_EQ(sqlite3(dir.str(), "UPDATE files SET downloads = downloads + 100; DELETE FROM files WHERE area = 4;")
                .rfind("sqlite3 failed", 0),
            std::string::npos);

  const std::string tracePath = (pristine.path() / "trace").string();
  ASSERT_EQ(writeSite({{"TARVICK_TRACE", tracePath}}).exitCode, 0);
  const std::map<std::string, std::string> newSite = siteOf(dir.path() / "site");
  ASSERT_NE(newSite, oldSite);
  const std::string trace = readFile(tracePath);
  std::vector<long> points;
  for (std::size_t i = 0; i < trace.size(); ++i)
    if (trace[i] == 'W' || trace[i] == 'F' || trace[i] == 'N') points.push_back(static_cast<long>(i) + 1);
  ASSERT_GE(std::count(trace.begin(), trace.end(), 'N'), 1) << "the swap is a kill point: " << trace;

  for (long call : points) {
    for (const auto& entry : fs::directory_iterator(dir.path()))
      if (entry.path().filename().string().starts_with(".site.fsys-")) fs::remove_all(entry.path());
    fs::remove_all(dir.path() / "site");
    fs::copy(pristine.path() / "site", dir.path() / "site");
    ProcessResult killed = writeSite({{"TARVICK_KILL_AT", std::to_string(call)}});
    ASSERT_EQ(killed.signal, SIGKILL) << "call " << call << " of " << trace;
    const std::map<std::string, std::string> held = siteOf(dir.path() / "site");
    EXPECT_TRUE(held == oldSite || held == newSite) << "call " << call << ": the site is neither the old nor the new one";
    ProcessResult next = writeSite({});
    ASSERT_EQ(next.exitCode, 0) << "call " << call << ": " << next.err;
    EXPECT_EQ(siteOf(dir.path() / "site"), newSite) << "call " << call;
  }
}

// Each area of a summed board gets the list of its files' SHA-256 sums,
// linked from its pages, with the paths below --link-base: a visitor who
// downloads the files keeping those paths checks them with sha256sum -c.
// An area whose files are not summed gets none.
TEST_F(FsysEndToEnd, EachAreaGetsTheSha256SumsOfItsFilesForSha256sum) {
  copyDemoBoard();
  import();
  // Area 4's files stay without sums: the filebase keeps them for the others.
  ASSERT_EQ(fsys({"sum", "1"}).exitCode, 0);
  ASSERT_EQ(fsys({"sum", "Games"}).exitCode, 0);
  ProcessResult site = fsys({"listing", "--format", "html", "--out", "site", "--link-base", "https://bbs.example/dl"});
  ASSERT_EQ(site.exitCode, 0) << site.err;
  EXPECT_FALSE(fs::exists(dir.path() / "site" / "area-4.sha256sums.txt"));
  EXPECT_EQ(readFile(dir.path() / "site" / "area-4.html").find("sha256sums"), std::string::npos);
  const std::string mark = readFile(dir.path() / "site" / ".fsys-site");

  // The visitor's downloads: each file as the link names it, under its
  // path below the link base (the server finds the file in any case).
  TempDir downloads;
  std::size_t lines = 0;
  for (const char* area : {"1", "2"}) {
    SCOPED_TRACE(std::string("area ") + area);
    const std::string name = std::string("area-") + area + ".sha256sums.txt";
    EXPECT_NE(mark.find("\n" + name + "\n"), std::string::npos) << "written as a page of the site: " << mark;
    EXPECT_NE(readFile(dir.path() / "site" / (std::string("area-") + area + ".html")).find("href=\"" + name + "\""),
              std::string::npos);
    const std::string sums = readFile(dir.path() / "site" / name);
    std::istringstream in(sums);
    for (std::string line; std::getline(in, line);) {
      ++lines;
      ASSERT_GT(line.size(), 66u) << line;
      const fs::path relative = line.substr(66);
      for (const auto& entry : fs::directory_iterator(dir.path() / relative.parent_path())) {
        std::string a = entry.path().filename().string(), b = relative.filename().string();
        for (std::string* t : {&a, &b})
          for (char& c : *t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (a != b) continue;
        fs::create_directories(downloads.path() / relative.parent_path());
        fs::copy_file(entry.path(), downloads.path() / relative);
      }
    }
    ProcessResult check = runProcess({"/usr/bin/sha256sum", "-c", (dir.path() / "site" / name).string()},
                                     downloads.str());
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    EXPECT_EQ(std::count(check.out.begin(), check.out.end(), '\n'), std::count(sums.begin(), sums.end(), '\n'));
    EXPECT_EQ(check.out.find("FAILED"), std::string::npos) << check.out;
  }
  EXPECT_EQ(lines, 9u) << "the five files of Utilities and the four of Games";

  // A download that differs is caught.
  std::ofstream(downloads.path() / "FILES" / "GAMES" / "chess.zip", std::ios::app) << "x";
  ProcessResult bad = runProcess({"/usr/bin/sha256sum", "-c", (dir.path() / "site" / "area-2.sha256sums.txt").string()},
                                 downloads.str());
  EXPECT_NE(bad.exitCode, 0);
  EXPECT_NE(bad.out.find("FILES/GAMES/chess.zip: FAILED"), std::string::npos) << bad.out;
}

}  // namespace
}  // namespace tarvick::testing
