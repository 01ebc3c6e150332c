// fsys listing on a board imported by the real tarvick: the FILES.BBS it
// writes reads back to the same filebase, and --in-place never leaves a
// half-written or missing listing, whether the run is killed at any call
// on the way or the disk is full.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "fsys_e2e_support.h"
#include "reliability_support.h"

namespace tarvick::testing {
namespace {

namespace fs = std::filesystem;

// The demo board with an area more: names and descriptions in CP437, a
// description the import breaks over several lines, counters of every width.
void addOddArea(const TempDir& dir) {
  std::string listing;
  listing += "GAME\x82.ZIP    [  4] Caf\x82 \xC9\xCD\xBB box-drawing in the description.\r\n";
  listing += "LONG.ZIP     [999] " + std::string(
      "A description long enough that the import breaks it into several lines, at sixty, "
      "one hundred and twenty and one hundred and eighty characters, so that a round trip "
      "has to give back every one of those breaks.") + "\r\n";
  listing += "NODESC.ZIP   [   ]\r\n";
  listing += "A&B.ZIP      [  0] <b>markup</b> & \"quotes\"\r\n";
  dir.write("FILES/ODD/files.bbs", listing);
  for (const char* name : {"GAME\x82.ZIP", "LONG.ZIP", "NODESC.ZIP", "A&B.ZIP"})
    dir.write(std::string("FILES/ODD/") + name, "odd");
  std::ofstream areas(dir.path() / "File_Areas", std::ios::app | std::ios::binary);
  areas << "AREABEGIN\r\nNAME Odd\r\nDLPATH FILES\\ODD\r\nAREAEND\r\n";
}

// The export without the record ids, which a new filebase numbers afresh.
nlohmann::json withoutIds(const std::string& exportText) {
  nlohmann::json document = nlohmann::json::parse(exportText);
  for (auto& f : document["files"]) f.erase("id");
  for (auto& e : document["index"]) e.erase("fileId");
  return document;
}

// Every listing of the board's areas, by area directory.
std::map<std::string, std::string> listingsOf(const fs::path& board) {
  std::map<std::string, std::string> listings;
  for (const auto& area : fs::directory_iterator(board / "FILES"))
    for (const auto& entry : fs::directory_iterator(area.path())) {
      std::string name = entry.path().filename().string();
      std::string lower = name;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (lower == "files.bbs") listings[area.path().filename().string()] = readFile(entry.path());
    }
  return listings;
}

// Every file below `top` with its bytes, hidden ones too, in name order.
std::vector<std::string> namesUnder(const fs::path& top) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(top))
    if (entry.is_regular_file())
      names.push_back(fs::relative(entry.path(), top).string() + "=" + readFile(entry.path()));
  std::sort(names.begin(), names.end());
  return names;
}

class ListingRoundTrip : public FsysEndToEnd, public ::testing::WithParamInterface<const char*> {};

TEST_P(ListingRoundTrip, TarvickReadsTheWrittenListingsBackToTheSameFilebase) {
  copyDemoBoard();
  addOddArea(dir);
  import();
  ProcessResult original = fsys({"export"});
  ASSERT_EQ(original.exitCode, 0) << original.err;

  std::vector<std::string> args = {"listing", "--in-place"};
  if (*GetParam()) args.push_back(GetParam());
  ProcessResult listing = fsys(args);
  ASSERT_EQ(listing.exitCode, 0) << listing.out << listing.err;
  EXPECT_EQ(listing.err, "");
  // The old listings are kept beside the new ones, under the names on disk.
  EXPECT_TRUE(fs::exists(dir.path() / "FILES/GAMES/files.bbs.bak"));
  EXPECT_TRUE(fs::exists(dir.path() / "FILES/TEXTS/Files.Bbs.bak"));
  EXPECT_FALSE(fs::exists(dir.path() / "FILES/GAMES/FILES.BBS"));
  // An area without a listing and without files gets none.
  EXPECT_FALSE(fs::exists(dir.path() / "FILES/GFX/FILES.BBS"));

  for (const char* suffix : kFilebaseSuffixes) fs::remove(dir.path() / (std::string(kFilebaseFile) + suffix));
  import();
  ProcessResult again = fsys({"export"});
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(withoutIds(again.out), withoutIds(original.out));

  // And the listing written from the new filebase is the same, byte for byte.
  std::map<std::string, std::string> written = listingsOf(dir.path());
  ASSERT_EQ(fsys(args).exitCode, 0);
  EXPECT_EQ(listingsOf(dir.path()), written);
}

INSTANTIATE_TEST_SUITE_P(Layouts, ListingRoundTrip, ::testing::Values("", "--header"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                           return *p.param ? std::string("WithHeader") : std::string("Plain");
                         });

TEST_F(FsysEndToEnd, ListingWithoutInPlaceTouchesNoDownloadDirectory) {
  copyDemoBoard();
  import();
  std::vector<std::string> before = namesUnder(dir.path() / "FILES");
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"listing", "1"},
                                             {"listing", "--format", "text"},
                                             {"listing", "--format", "html", "--out", "page.html"}}) {
    ProcessResult result = fsys(args);
    EXPECT_EQ(result.exitCode, 0) << args.back() << result.err;
  }
  EXPECT_EQ(namesUnder(dir.path() / "FILES"), before);
}

// --in-place killed at each call on the way: every listing is the old one
// or the new one, whole, and never missing; the run after the kill ends
// with the new ones.
class ListingInPlaceKill : public FsysEndToEnd {
 protected:
  ProcessResult listingInPlace(const std::vector<std::pair<std::string, std::string>>& environment) {
    std::vector<std::pair<std::string, std::string>> variables = environment;
    variables.emplace_back("LD_PRELOAD", TARVICK_KILL_SHIM);
    const char* asan = std::getenv("ASAN_OPTIONS");
    variables.emplace_back("ASAN_OPTIONS", std::string(asan ? asan : "") + (asan ? ":" : "") +
                                               "verify_asan_link_order=0");
    ScopedEnvironment scoped(variables);
    return fsys({"listing", "--in-place", "--header"});
  }
};

TEST_F(ListingInPlaceKill, EveryListingIsWholeAtEveryKillPoint) {
  copyDemoBoard();
  import();
  // Counts that moved on since the listings were written, so that old and
  // new listings differ in every area.
  ASSERT_EQ(sqlite3(dir.str(), "UPDATE files SET downloads = downloads + 100;").rfind("sqlite3 failed", 0),
            std::string::npos);
  TempDir pristine;
  fs::copy(dir.path() / "FILES", pristine.path() / "FILES", fs::copy_options::recursive);
  const std::map<std::string, std::string> oldListings = listingsOf(dir.path());

  std::string tracePath = (pristine.path() / "trace").string();
  ASSERT_EQ(listingInPlace({{"TARVICK_TRACE", tracePath}}).exitCode, 0);
  const std::map<std::string, std::string> newListings = listingsOf(dir.path());
  ASSERT_NE(newListings, oldListings);
  std::string trace = readFile(tracePath);
  // The calls that write, sync or name the listings and their backups.
  std::vector<long> points;
  for (std::size_t i = 0; i < trace.size(); ++i)
    if (trace[i] == 'W' || trace[i] == 'F' || trace[i] == 'N') points.push_back(static_cast<long>(i) + 1);
  ASSERT_GE(std::count(trace.begin(), trace.end(), 'N'), 6) << trace;

  for (long call : points) {
    fs::remove_all(dir.path() / "FILES");
    fs::copy(pristine.path() / "FILES", dir.path() / "FILES", fs::copy_options::recursive);
    ProcessResult killed = listingInPlace({{"TARVICK_KILL_AT", std::to_string(call)}});
    ASSERT_EQ(killed.signal, SIGKILL) << "call " << call << " of " << trace;
    std::map<std::string, std::string> held = listingsOf(dir.path());
    ASSERT_EQ(held.size(), oldListings.size()) << "call " << call << ": a listing is missing";
    for (const auto& [area, bytes] : held)
      EXPECT_TRUE(bytes == oldListings.at(area) || bytes == newListings.at(area))
          << "call " << call << ", area " << area << ": a listing is neither the old nor the new one";
    ProcessResult next = fsys({"listing", "--in-place", "--header"});
    ASSERT_EQ(next.exitCode, 0) << "call " << call << ": " << next.err;
    EXPECT_EQ(listingsOf(dir.path()), newListings) << "call " << call;
  }
}

// A download directory on a file system that is full: the run says so and
// fails, the listing stays as it was, no backup and no temporary file is
// left. The small file system is a tmpfs of its own, which needs root.
TEST_F(FsysEndToEnd, ListingInPlaceOnAFullDiskLeavesTheOldListing) {
  copyDemoBoard();
  import();
  fs::path games = dir.path() / "FILES/GAMES";
  fs::path mounted = dir.path() / "full";
  fs::create_directories(mounted);
  if (::mount("tmpfs", mounted.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                 << "); the full-disk test needs root with CAP_SYS_ADMIN";
  struct Unmount {
    fs::path path;
    ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{mounted};
  // The area's files move to the small file system, the listing with them.
  fs::copy(games, mounted, fs::copy_options::recursive);
  fs::remove_all(games);
  fs::create_directory_symlink(mounted, games);
  const std::string old = readFile(mounted / "files.bbs");
  {
    std::ofstream filler(mounted / "filler", std::ios::binary);
    std::string block(4096, 'f');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) filler.flush();
  }
  ProcessResult result = fsys({"listing", "--in-place"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_NE(result.err.find("No space left on device"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("area 2 Games"), std::string::npos) << result.err;
  EXPECT_EQ(readFile(mounted / "files.bbs"), old);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(mounted)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"CHESS.ZIP", "MAZE3D.ZIP", "STARFALL.ZIP", "TETRIS2.ZIP", "files.bbs",
                                             "filler"}));
  // The other areas were written all the same.
  EXPECT_TRUE(fs::exists(dir.path() / "FILES/UTIL/FILES.BBS.bak"));
}

// The same where no file system can be mounted: the kill shim makes every
// write to a listing fail with ENOSPC. No listing is changed, none is lost.
TEST_F(ListingInPlaceKill, WritesFailingWithNoSpaceLeaveEveryListing) {
  copyDemoBoard();
  import();
  const std::map<std::string, std::string> before = listingsOf(dir.path());
  const std::vector<std::string> files = namesUnder(dir.path() / "FILES");
  ProcessResult result = listingInPlace({{"TARVICK_FULL_DISK", "1"}});
  EXPECT_EQ(result.exitCode, 1);
  for (const char* area : {"area 1 Utilities", "area 2 Games", "area 4 Texts"}) {
    EXPECT_NE(result.err.find(std::string("fsys: ") + area + ": cannot write the new listing"),
              std::string::npos)
        << result.err;
  }
  EXPECT_NE(result.err.find("No space left on device"), std::string::npos) << result.err;
  EXPECT_EQ(listingsOf(dir.path()), before);
  EXPECT_EQ(namesUnder(dir.path() / "FILES"), files) << "a temporary file or backup was left";
}

}  // namespace
}  // namespace tarvick::testing
