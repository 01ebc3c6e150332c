// fsys listing --format html --out DIR on a board imported by the real
// tarvick, killed at each call that writes, syncs or names a file: the
// directory holds the old site or the new one, whole, at every instant, and
// the run after the kill ends with the new one.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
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

}  // namespace
}  // namespace tarvick::testing
